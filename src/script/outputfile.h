#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Every file the program writes (the results file, the reports and their pictures, the page's
// picture, a recorded script and its data) is written here, by what its path holds:
// - nothing, a regular file or a symbolic link: a new file is written beside it under a temporary
//   name and renamed to the path once whole, so that the path holds the old file or the new one,
//   never part of one. A regular file replaced keeps its permissions. A link is replaced itself,
//   never written through: what it leads to stays as it was. A link the user named that leads
//   into a folder that is missing or cannot be written to is refused: it was meant to lead to
//   something there.
// - a character device, a FIFO or a socket (/dev/null, a terminal, a pipe that a program reads):
//   written into, as a shell's redirection writes, and never replaced; so is a link the user named
//   that leads to one.
// - "-", or the very file that standard output or standard error is (/dev/stdout, or the file it
//   was sent to): that stream, at the place it has reached.
// A folder, a block device, a read-only file and a folder that is missing or read-only take no
// file: outputProblem() tells why before anything is written.

// What -output takes for standard output.
inline constexpr char StandardOutputName[] = "-";

// Who chose an output's name, which decides what a link or a device at its path means.
enum class OutputNaming {
    // The user, on the command line or in the recorder: a device, FIFO or socket there, or a link
    // to one, is what they want written.
    ByUser,
    // The program, in a folder the user named (a report's page and pictures, the recorder's data
    // file), which others may share: whatever is at the path but a folder is replaced, and nothing
    // there is ever followed or written into.
    ByProgram,
};

struct OutputFile
{
    QString path;
    OutputNaming naming = OutputNaming::ByUser;
};

// Whether `path` is "-" or names the same file as standard output (device and inode compared).
bool isStandardOutput(const QString &path);

// Why nothing can be written at `file`, in a few words ("it is a folder", "it is read-only",
// "/x/y is not a folder"); empty when it can be, as far as can be told without writing. A file or
// folder without any write permission is read-only for root too, who would otherwise ignore it.
QString outputProblem(const OutputFile &file);

// Writes `file` by the rules above, refusing what outputProblem() refuses; `write` fills the device
// it is given. False, with `problem` set to the cause in the system's words ("No space left on
// device"), when it could not be written; a file written whole then leaves nothing at its path
// that was not there before, and no temporary file either. A FIFO that no program opens for
// reading within a minute is not written.
bool writeOutput(const OutputFile &file, const std::function<bool(QIODevice &)> &write,
                 QString *problem);

// A file as the system knows it, to tell whether two names name one file.
struct FileIdentity
{
    // Absolute, with every link and ".." resolved as far as the path exists; standard output's is
    // "-".
    QString resolved;
    // Absolute, with the folder resolved but the name itself as given: a link there is not
    // followed.
    QString placed;
    bool exists = false; // then `device` and `inode` say which file it is
    quint64 device = 0;
    quint64 inode = 0;
    bool stream = false; // a character device, FIFO or socket: written into, never replaced

    // The same file: the same device and inode, or, for a file not made yet, the same resolved
    // path.
    bool isSameFile(const FileIdentity &other) const;
};

// `path` as a file; "-" is standard output.
FileIdentity fileIdentity(const QString &path);
