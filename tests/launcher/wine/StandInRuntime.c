/* Plays the Java runtime in the launcher's Wine test. Named javaw.exe or java.exe there.
 *
 * STANDIN_MODE chooses what it does: "exit0", "print-exit1" (prints to both streams, exits 1),
 * "silent-exit1", or "keep-running" (prints, stays alive for STANDIN_SECONDS, default 20).
 * When STANDIN_REPORT names a file, it first writes its working folder and its arguments there,
 * one per line as "cwd=..." and "arg<i>=<text>", in UTF-8.
 */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static void writeUtf8Line(HANDLE file, const wchar_t *prefix, const wchar_t *text) {
    wchar_t line[8192];
    char bytes[32768];
    DWORD written;
    int length;
    _snwprintf(line, 8191, L"%ls%ls\n", prefix, text);
    line[8191] = 0;
    length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof bytes, NULL, NULL);
    if (length > 1) {
        WriteFile(file, bytes, (DWORD)(length - 1), &written, NULL);
    }
}

static void report(int argc, wchar_t **argv) {
    const wchar_t *path = _wgetenv(L"STANDIN_REPORT");
    wchar_t folder[4096];
    wchar_t prefix[32];
    HANDLE file;
    int i;
    if (path == NULL || *path == 0) {
        return;
    }
    file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    GetCurrentDirectoryW(4096, folder);
    writeUtf8Line(file, L"cwd=", folder);
    for (i = 1; i < argc; ++i) {
        _snwprintf(prefix, 31, L"arg%d=", i);
        prefix[31] = 0;
        writeUtf8Line(file, prefix, argv[i]);
    }
    writeUtf8Line(file, L"end", L"");
    CloseHandle(file);
}

int wmain(int argc, wchar_t **argv) {
    const wchar_t *mode = _wgetenv(L"STANDIN_MODE");
    report(argc, argv);
    if (mode == NULL || wcscmp(mode, L"exit0") == 0) {
        printf("stand-in ran and ended\n");
        return 0;
    }
    if (wcscmp(mode, L"print-exit1") == 0) {
        printf("\n  Error: stand-in failed on purpose\n");
        fflush(stdout);
        fprintf(stderr, "Caused by: nothing at all\n\n");
        return 1;
    }
    if (wcscmp(mode, L"silent-exit1") == 0) {
        return 1;
    }
    if (wcscmp(mode, L"keep-running") == 0) {
        const wchar_t *seconds = _wgetenv(L"STANDIN_SECONDS");
        printf("stand-in is running\n");
        fflush(stdout);
        Sleep((seconds != NULL ? (DWORD)_wtoi(seconds) : 20) * 1000);
        printf("stand-in failed late\n");
        return 3;
    }
    fprintf(stderr, "unknown STANDIN_MODE\n");
    return 2;
}
