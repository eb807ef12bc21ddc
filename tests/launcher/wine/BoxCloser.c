/* Answers a message box in the launcher's Wine test, the way a user would.
 *
 * box_closer <title> <output file> <button id> <seconds>
 * Waits up to <seconds> for a visible dialog with the given title, writes its static texts and
 * then "--buttons--" and its button captions to the output file (UTF-8), and presses the button
 * with the given id (1 OK, 6 Yes, 7 No). Exits 0 when it found and answered a box, 2 otherwise.
 */
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static wchar_t texts[65536];
static wchar_t buttons[1024];

static void appendTo(wchar_t *target, size_t capacity, const wchar_t *text) {
    size_t used = wcslen(target);
    size_t i;
    for (i = 0; text[i] != 0 && used + 1 < capacity; ++i) {
        target[used++] = text[i];
    }
    target[used] = 0;
}

static BOOL CALLBACK collect(HWND child, LPARAM unused) {
    wchar_t className[64];
    static wchar_t text[65536];
    (void)unused;
    GetClassNameW(child, className, 64);
    if (GetWindowTextW(child, text, 65536) <= 0) {
        return TRUE;
    }
    if (_wcsicmp(className, L"Static") == 0) {
        appendTo(texts, 65536, text);
        appendTo(texts, 65536, L"\n");
    } else if (_wcsicmp(className, L"Button") == 0) {
        appendTo(buttons, 1024, text);
        appendTo(buttons, 1024, L"\n");
    }
    return TRUE;
}

static void writeUtf8(const wchar_t *path, const wchar_t *text) {
    static char bytes[262144];
    DWORD written;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        if (length > 1) {
            WriteFile(file, bytes, (DWORD)(length - 1), &written, NULL);
        }
        CloseHandle(file);
    }
}

int wmain(int argc, wchar_t **argv) {
    static wchar_t all[70000];
    DWORD deadline;
    int button;
    if (argc != 5) {
        return 3;
    }
    button = _wtoi(argv[3]);
    deadline = GetTickCount() + (DWORD)_wtoi(argv[4]) * 1000;
    while ((int)(deadline - GetTickCount()) > 0) {
        HWND box = FindWindowW(L"#32770", argv[1]);
        if (box != NULL && IsWindowVisible(box)) {
            EnumChildWindows(box, collect, 0);
            appendTo(all, 70000, texts);
            appendTo(all, 70000, L"--buttons--\n");
            appendTo(all, 70000, buttons);
            writeUtf8(argv[2], all);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return 0;
        }
        Sleep(100);
    }
    return 2;
}
