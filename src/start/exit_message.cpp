// The line on standard error after the fatal report.
#include "start/exit_message.h"

#include <filesystem>
#include <system_error>

#include "io/shown_text.h"

namespace quendar {

namespace {

// The folder as an absolute path, so that the line says where even for ".".
std::string shownFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    if (absolute.empty()) absolute = folder;
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return shownText(text);
}

bool isPrinterError(int code) {
    return code == errc::deviceTimeout || code == errc::deviceFault || code == errc::outOfPaper ||
           code == errc::deviceUnavailable;
}

std::string fileLine(const FatalError& fatal, const std::string& folder) {
    const std::string file = shownText(fatal.file);
    const std::string where = shownFolder(folder);
    switch (fatal.code) {
        case errc::fileNotFound:
            return file + ": not found in " + where + " (use -d DIR or QUENDAR_DB)";
        case errc::diskWriteProtect:
            return file + ": missing, and it cannot be made in " + where + ", which may not be written";
        case errc::tooManyFiles:
            return file + ": cannot be opened or made in " + where + " (no descriptor or no space left)";
        case errc::badFileMode:
            return file + " in " + where + ": not a database file";
        case errc::inputPastEnd:
            return file + " in " + where + ": cut short";
        case errc::diskNotReady:
        case errc::diskMediaError:
            return file + " in " + where + ": cannot be read";
        default:
            return file + " in " + where + ": " + std::string(errorMessage(fatal.code));
    }
}

}  // namespace

std::string exitMessage(const std::optional<FatalError>& fatal, const std::string& databaseFolder,
                        const PrinterDestination& printer, const std::string& printerFailure) {
    const bool printerFailed = !printerFailure.empty() && (!fatal || isPrinterError(fatal->code));
    if (printerFailed) return "quendar: printer " + shownText(destinationText(printer)) + ": " + printerFailure + "\n";
    if (fatal && !fatal->file.empty()) return "quendar: " + fileLine(*fatal, databaseFolder) + "\n";
    return {};
}

}  // namespace quendar
