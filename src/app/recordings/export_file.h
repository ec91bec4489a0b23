// The file an export writes: a temporary file created exclusively in the
// output's folder, renamed to the output's name only once it is complete,
// so that the name never holds half a file. Until then a failure, or
// SIGINT, SIGTERM or SIGHUP (which end the process after removing it),
// leaves nothing behind.
#pragma once

#include "platform/files.h"

#include <string>

class ExportFile {
  public:
    ExportFile() = default;
    // Removes the temporary file if it was not committed.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Creates the temporary file beside `out`. Refused when `out` is there
    // and `overwrite` is false, or when it is anything but a regular file.
    // Returns "" or why (a sentence without its end).
    std::string create(const std::string& out, bool overwrite);
    int fd() const {
        return file_.fd;
    }
    const std::string& temporary() const {
        return file_.temporary;
    }
    // Syncs and closes the temporary file and renames it to the output's
    // name (without --overwrite, never over a file that came there
    // meanwhile). Returns "" or why not; the temporary file is gone either
    // way.
    std::string commit();
    // Closes and removes the temporary file.
    void discard();

  private:
    ReplacingFile file_; // made as every file the program replaces is
    std::string out_;
    bool overwrite_ = false;
};
