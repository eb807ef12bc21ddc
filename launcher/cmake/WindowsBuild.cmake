# The cross-compiled half of the launcher build: Palvorenth.exe and the small Windows programs that
# its Wine test runs. Included from ../CMakeLists.txt when CMAKE_SYSTEM_NAME is Windows.
enable_language(RC)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
# No default Windows libraries: every target names the few it needs.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# ---- Palvorenth.exe ----
# Built without any C or C++ runtime so that kernel32.dll is the only DLL it imports: no exceptions,
# no RTTI, no start-up files, an entry point of its own, and the few memory functions that the
# compiler may call provided by Freestanding.cpp.

set(PALVORENTH_MANIFEST_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/Palvorenth.exe.manifest)
set(PALVORENTH_ICON_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/palvorenth.ico)

# Adds one launcher executable; CARRIED names the archive to build into it (empty: none).
function(palvorenth_add_launcher target carried)
    set(depends ${PALVORENTH_MANIFEST_FILE} ${PALVORENTH_ICON_FILE})
    if(carried)
        get_filename_component(carried_file "${carried}" ABSOLUTE)
        if(NOT EXISTS "${carried_file}" OR IS_DIRECTORY "${carried_file}")
            message(FATAL_ERROR "${target}: no archive file ${carried}")
        endif()
        if(carried_file MATCHES "[\"\n]")
            message(FATAL_ERROR "${target}: the path ${carried} cannot be written into a resource script")
        endif()
        set(PALVORENTH_CARRIED_ARCHIVE_LINE "PALVORENTH_CARRIED_ARCHIVE_ID RCDATA \"${carried_file}\"")
        list(APPEND depends ${carried_file})
        message(STATUS "${target}.exe carries ${carried_file}")
    else()
        set(PALVORENTH_CARRIED_ARCHIVE_LINE "// This build carries no application archive.")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/Palvorenth.rc.in ${script} @ONLY)
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${depends}")

    add_executable(${target}
        ${PALVORENTH_LAUNCHER_PORTABLE_SOURCES}
        src/Freestanding.cpp
        src/WindowsEntry.cpp
        src/WindowsPlatform.cpp
        ${script}
    )
    target_include_directories(${target} PRIVATE src)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
        -fno-stack-protector -fno-tree-loop-distribute-patterns -Wall -Wextra -Wpedantic>)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
    target_link_options(${target} PRIVATE
        -nostdlib -nostartfiles -Wl,--entry=palvorenthEntry -Wl,--subsystem,windows -Wl,--gc-sections -s)
    target_link_libraries(${target} PRIVATE kernel32 gcc)
endfunction()

palvorenth_add_launcher(Palvorenth "${PALVORENTH_LAUNCHER_EMBED}")

# ---- Programs the Wine test runs ----

# The launcher once more, carrying a small stand-in archive (the icon file serves), to check the
# writing out of the carried archive under Wine.
palvorenth_add_launcher(PalvorenthCarrying ${PALVORENTH_ICON_FILE})

# Plays the Java runtime: prints, exits with a chosen code or keeps running, and reports what it got.
add_executable(stand_in_runtime ${PALVORENTH_LAUNCHER_TESTS_DIR}/wine/StandInRuntime.c)
target_compile_definitions(stand_in_runtime PRIVATE UNICODE _UNICODE)
target_link_options(stand_in_runtime PRIVATE -municode -Wl,--subsystem,console)
target_link_libraries(stand_in_runtime PRIVATE kernel32)

# Finds a message box by its title, writes down its text and presses one of its buttons.
add_executable(box_closer ${PALVORENTH_LAUNCHER_TESTS_DIR}/wine/BoxCloser.c)
target_compile_definitions(box_closer PRIVATE UNICODE _UNICODE)
target_link_options(box_closer PRIVATE -municode)
target_link_libraries(box_closer PRIVATE user32 kernel32)
