// The line on standard error after the fatal report.
#include "start/exit_message.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "io/shown_text.h"

namespace quendar {

namespace {

// The folder as an absolute path with "." and ".." steps worked out, so that
// the line says where even for ".". Only the text is worked on: links are
// not followed, so the line names the folder as it was given.
std::string shownFolder(const std::string& folder) {
    std::string path = folder;
    if (!path.starts_with('/')) {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) path = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty() && steps.back() != "..") steps.pop_back();
            else if (!path.starts_with('/')) steps.push_back(step);
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string text = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < steps.size(); ++i) text += (i ? "/" : "") + steps[i];
    if (text.empty()) text = ".";
    return shownText(text);
}

bool isPrinterError(int code) {
    return code == errc::deviceTimeout || code == errc::deviceFault || code == errc::outOfPaper ||
           code == errc::deviceUnavailable;
}

std::string fileLine(const FatalError& fatal, const std::string& folder, const std::string& sample) {
    const std::string file = shownText(fatal.file);
    const std::string where = shownFolder(folder);
    // What the system said, where it says more than the report's code.
    switch (fatal.cause) {
        case EISDIR: return file + " in " + where + ": a folder, not a file";
        case EACCES:
        case EPERM:
            // Refused to be read (one that could not be made says so below).
            if (fatal.code == errc::diskMediaError || fatal.code == errc::diskNotReady)
                return file + " in " + where + ": may not be read (permission denied)";
            break;
        case ENODATA: return file + " in " + where + ": empty, no line to read";
        default: break;
    }
    switch (fatal.code) {
        case errc::fileNotFound:
            if (!sample.empty())
                return file + ": not found in " + where + " (use -d DIR or QUENDAR_DB; the sample database: -d " +
                       shownText(sample) + ")";
            return file + ": not found in " + where + " (use -d DIR or QUENDAR_DB)";
        case errc::diskWriteProtect:
            return file + ": missing, and it cannot be made in " + where + ", which may not be written";
        case errc::tooManyFiles:
            return file + ": cannot be opened or made in " + where + " (no descriptor or no space left)";
        case errc::badFileMode: return file + " in " + where + ": not a database file";
        case errc::inputPastEnd: return file + " in " + where + ": cut short";
        case errc::diskNotReady:
        case errc::diskMediaError: return file + " in " + where + ": cannot be read";
        default: return file + " in " + where + ": " + std::string(errorMessage(fatal.code));
    }
}

}  // namespace

std::string exitMessage(const std::optional<FatalError>& fatal, const std::string& databaseFolder,
                        const PrinterDestination& printer, const std::string& printerFailure,
                        const std::string& sampleDatabase) {
    const bool printerFailed = !printerFailure.empty() && (!fatal || isPrinterError(fatal->code));
    if (printerFailed) {
        // A file that could not be opened: another destination may be named.
        const bool unavailableFile =
            fatal && fatal->code == errc::deviceUnavailable && printer.kind == PrinterDestination::Kind::File;
        return "quendar: printer " + shownText(destinationText(printer)) + ": " + printerFailure +
               (unavailableFile ? " (use -p DEST or QUENDAR_PRINTER)" : "") + "\n";
    }
    if (fatal && !fatal->file.empty()) return "quendar: " + fileLine(*fatal, databaseFolder, sampleDatabase) + "\n";
    return {};
}

std::string installedSampleDatabase() {
    const std::string folder = QUENDAR_INSTALLED_SAMPLE_DB;
    if (::access((folder + "/JSUM.BIN").c_str(), R_OK) != 0) return {};
    return folder;
}

}  // namespace quendar
