// Stands in for the web browser in the window tests' own Wine prefix: registered as the http
// protocol's open command, it writes the address it was asked to open into a file and opens
// nothing. Usage: UrlRecorder RECORD_FILE ADDRESS
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3)
        return 2;
    // Written beside the record and moved over it, so that a reader never sees half of it.
    const std::wstring part = std::wstring(argv[1]) + L".part";
    HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::wstring address = argv[2];
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, address.data(), static_cast<DWORD>(address.size() * sizeof(wchar_t)), &written,
                                nullptr);
    ::CloseHandle(file);
    return ok && ::MoveFileExW(part.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
