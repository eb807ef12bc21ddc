# The cross-compiled half of the launcher build: Palvorenth.exe and the two small Windows programs
# that its Wine test runs. Included from ../CMakeLists.txt when CMAKE_SYSTEM_NAME is Windows.
enable_language(RC)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
# No default Windows libraries: every target names the few it needs.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# ---- Resources ----

set(PALVORENTH_MANIFEST_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/Palvorenth.exe.manifest)
set(PALVORENTH_ICON_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/palvorenth.ico)
set(PALVORENTH_RESOURCE_DEPENDS ${PALVORENTH_MANIFEST_FILE} ${PALVORENTH_ICON_FILE})
if(PALVORENTH_LAUNCHER_EMBED)
    get_filename_component(PALVORENTH_EMBED_FILE "${PALVORENTH_LAUNCHER_EMBED}" ABSOLUTE)
    if(NOT EXISTS "${PALVORENTH_EMBED_FILE}" OR IS_DIRECTORY "${PALVORENTH_EMBED_FILE}")
        message(FATAL_ERROR "PALVORENTH_LAUNCHER_EMBED: no such file: ${PALVORENTH_LAUNCHER_EMBED}")
    endif()
    if(PALVORENTH_EMBED_FILE MATCHES "[\"\n]")
        message(FATAL_ERROR "PALVORENTH_LAUNCHER_EMBED: the path cannot be written into a resource script")
    endif()
    set(PALVORENTH_CARRIED_ARCHIVE_LINE
        "PALVORENTH_CARRIED_ARCHIVE_ID RCDATA \"${PALVORENTH_EMBED_FILE}\"")
    list(APPEND PALVORENTH_RESOURCE_DEPENDS ${PALVORENTH_EMBED_FILE})
    message(STATUS "Palvorenth.exe carries ${PALVORENTH_EMBED_FILE}")
else()
    set(PALVORENTH_CARRIED_ARCHIVE_LINE "// This build carries no application archive.")
endif()
configure_file(resources/Palvorenth.rc.in ${CMAKE_CURRENT_BINARY_DIR}/Palvorenth.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/Palvorenth.rc PROPERTIES
    OBJECT_DEPENDS "${PALVORENTH_RESOURCE_DEPENDS}")

# ---- Palvorenth.exe ----
# Built without any C or C++ runtime so that kernel32.dll is the only DLL it imports: no exceptions,
# no RTTI, no start-up files, an entry point of its own, and the few memory functions that the
# compiler may call provided by Freestanding.cpp.

add_executable(Palvorenth
    ${PALVORENTH_LAUNCHER_PORTABLE_SOURCES}
    src/Freestanding.cpp
    src/WindowsEntry.cpp
    src/WindowsPlatform.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/Palvorenth.rc
)
target_include_directories(Palvorenth PRIVATE src)
target_compile_options(Palvorenth PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-stack-protector -fno-tree-loop-distribute-patterns -Wall -Wextra -Wpedantic>)
target_compile_definitions(Palvorenth PRIVATE UNICODE _UNICODE)
target_link_options(Palvorenth PRIVATE
    -nostdlib -nostartfiles -Wl,--entry=palvorenthEntry -Wl,--subsystem,windows -Wl,--gc-sections -s)
target_link_libraries(Palvorenth PRIVATE kernel32 gcc)

# ---- Programs the Wine test runs ----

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
