// Why a file could not be read or written, in the operator's words, in place of
// the English texts of Qt and the C library ("Existing file ... is not writable").
#pragma once

#include <QString>

class QFileDevice;

namespace platform {

enum class FileUse { Read, Write };

// Call right after the failed operation on file: errno still tells a full disk
// from a missing right; the file system tells the rest.
QString fileFailureText(const QFileDevice &file, FileUse use);

}  // namespace platform
