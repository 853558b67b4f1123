// The one way the suite writes files. A save replaces only the file that was opened (its folder
// held open, its device, inode, size and modification time recorded at open, checked before the
// rename) and keeps the old file's owner, group, mode and extended attributes; writers of one file
// exclude each other with a lock that survives the rename. Output files are written beside their
// target and renamed over it only when the whole output succeeded; streams and devices are written
// directly. Files being written are removed when a run is ended by SIGINT, SIGTERM or SIGHUP;
// those that a harder end (SIGKILL, a crash, a power cut) leaves behind are removed by the next
// save made beside them. A run refuses, before it opens anything, an output that names one of its
// inputs.
#ifndef KOLM_PLATFORM_SAFE_FILES_H
#define KOLM_PLATFORM_SAFE_FILES_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kolm::platform {

enum class SafeStatus {
  kOk,
  kNoFile,      // the file (or its folder) does not exist
  kPermission,  // the system forbids the open, the write or the rename
  kBusy,        // another writer has the file open for writing
  kChanged,     // the path no longer names the file opened, or the file changed since the open
  kSameFile,    // an output that names an input
  kIoError,     // a read, write or sync failed (errno tells why)
};

// A short English text for a status, for error reports.
const char* SafeStatusText(SafeStatus status);

// True when both paths name one existing file (same device and inode; links followed).
bool SameFile(const std::string& a, const std::string& b);

// Gives the file open as `to` the owner and group (where the process may set them), the mode and
// the extended attributes of the file open as `from`.
void CopyFileMetadata(int from, int to);

// What a file was when it was read: absent, or its device, inode, size and modification time.
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileState&) const = default;
};
// The state of the entry path names (a link itself, not its target).
FileState StateOf(const std::string& path);

// ---- Saves bound to the opened file ----

// Opens a file that may later be replaced by a save. A symbolic link is resolved here, once: the
// save replaces its target. A writable open takes an exclusive lock, so that a second writer is
// refused with kBusy; a lock that lands on a file the path no longer names (replaced by another
// writer's save meanwhile) is let go and the open retried on the new file. Returns the descriptor
// (open for reading, and for writing when writable) or -1 with status set.
int OpenBoundFile(const std::string& path, bool writable, SafeStatus& status);
// A folder path in which to make the file that will replace the bound file: the folder held open
// at the bound open, whatever its path names now. Empty for a descriptor not opened bound.
std::string BoundFolderPath(int fd);
// Replaces the bound file by `replacement` (a file made in BoundFolderPath(fd), given by that
// path): gives it the old file's metadata, syncs it, locks it, and renames it over the old entry
// only if that still names the file opened, unchanged since the open. Returns the replacement's
// descriptor, bound in place of fd (which stays open until CloseBoundFile), or -1 with status
// set; on failure the replacement is removed and nothing is replaced.
int ReplaceBoundFile(int fd, const std::string& replacement, SafeStatus& status);
// ReplaceBoundFile with a file made of the given bytes.
int ReplaceBoundFileWithData(int fd, const void* data, size_t size, SafeStatus& status);
// Closes a descriptor from OpenBoundFile or ReplaceBoundFile (or any other descriptor).
int CloseBoundFile(int fd);

// ---- Output files ----

struct WritebackCookie;

// An output file. Standard output and error ("/dev/stdout", "/dev/stderr"), character devices
// and FIFOs are written directly; any other path gets a new file beside it that Commit renames
// over it (keeping the old file's metadata), so that an abandoned or failed output leaves the
// old file as it was and no temporary file behind. Destruction without Commit abandons.
class OutputFile {
 public:
  // What becomes of an output that is written directly: written as it is made (a log, a stream
  // read as it comes), or held in memory and written only by Commit, so that a run that fails
  // first writes nothing there.
  enum class Direct { kAsWritten, kHeld };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output; refuses (kSameFile) a path that names the file `input` when given.
  SafeStatus Open(const std::string& path, const std::string& input = {},
                  Direct direct = Direct::kAsWritten);
  // Commit then replaces the target only if it is still as it was read (errno ESTALE else).
  void RequireState(const FileState& state) {
    required_ = state;
    stateRequired_ = true;
  }
  FILE* stream() const { return stream_; }
  bool is_open() const { return stream_ != nullptr; }
  // Flushes and puts the file in place, synced when it replaces one; false (errno set) when any
  // write failed, in which case the old file stays as it was.
  bool Commit();
  void Abandon();
  // Copies what has been written so far to out (a file written beside its target only; false
  // otherwise or when a read or write fails), so that an abandoned log can still be shown; also
  // after a failed CommitTogether.
  bool CopyWrittenTo(FILE* out);

 private:
  friend size_t CommitTogether(const std::vector<OutputFile*>& outputs);
  // Commit in two steps: Prepare finishes the writing (a file beside its target flushed, given
  // the old file's metadata, synced, checked against the state required), Place puts the output
  // in place (the file renamed, held bytes written). Each gives false with errno set.
  bool Prepare();
  bool Place();
  bool WrittenBeside() const { return folder_ >= 0; }
  bool StillAsRequired();

  FILE* stream_ = nullptr;
  WritebackCookie* cookie_ = nullptr;  // the stream's writer, for the reason of a failure
  int fd_ = -1;      // the file written beside its target (the stream writes a copy of it)
  int folder_ = -1;  // the target's folder, for a file written beside its target
  std::string name_;
  std::string tempName_;
  bool replacing_ = false;  // the target exists: the new file and the folder are synced
  bool prepared_ = false;
  // A held direct output: the bytes, and the target open for writing.
  char* held_ = nullptr;
  size_t heldSize_ = 0;
  int heldTarget_ = -1;
  FileState required_;
  bool stateRequired_ = false;
};

// Puts the outputs of one run in place together: every one is written out first (the files
// beside their targets flushed and synced, nothing renamed), then the held direct outputs are
// written, and the files are renamed over their targets last; so an output that fails before the
// renames leaves every file as it was. Returns the position of the output that failed (errno
// tells why) or outputs.size() when all are in place. An output not put in place stays as it was
// (beside its target, abandoned with its object); only a rename refused after others were made
// (the target changed meanwhile) leaves those others in place.
size_t CommitTogether(const std::vector<OutputFile*>& outputs);

// Writes data to a temporary file beside path, syncs it and renames it over path, keeping the
// old file's metadata; with expected, only if path is still in that state (errno ESTALE else).
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         const FileState* expected = nullptr);

// A new empty file (mode 0600, open for reading and writing) in folder, named as the layer names
// the files it writes beside their targets, and removed if a signal ends the run; path receives
// its path. -1 (errno set) when none could be made.
int MakeSaveFile(const std::string& folder, std::string& path);

// ---- Leftovers of killed saves ----

// A file being written beside its target is named ".kolm-save-", its writer (this boot, the pid
// namespace, the process number and the process's start time) and six random letters. Removes
// the files of that naming in folder that a killed writer left: regular files of this user, last
// written before this run started, whose writer is gone (written in an earlier boot, or no
// process of that number and start time runs in this pid namespace). A file of a writer in
// another pid namespace, or of another naming, is never judged and stays. Returns the count
// removed. Every successful save calls it for its folder, once per folder and run.
size_t RemoveLeftoverSaves(const std::string& folder);

// ---- Outputs that name inputs ----

// A file a run names, and what it is to the run ("font file", "log file").
struct RunFile {
  std::string path;
  std::string role;
};

// The first output that names one of the inputs (the same regular file: same device and inode,
// links followed), as a sentence that names both: "The log file "a" is the font file "b";
// nothing was written." Empty when no output does; an output that does not exist yet names
// nothing. A run calls it with all its files before it opens any output.
std::string OutputNamingInput(const std::vector<RunFile>& outputs,
                              const std::vector<RunFile>& inputs);

// ---- Standard output ----

// Makes standard output a stream that keeps the reason of its first failed write, for
// FinishStandardOutput: a failed write drops what was buffered, and with it errno, before the run
// can see it. Buffered as before (by lines on a terminal). Every program's main calls it first; a
// FILE* copied from stdout before the call still names the stream it replaced.
void WatchStandardOutput();
// Flushes standard output and returns status, or 1 after "##### ERROR:  Could not write to
// standard output (REASON)." on standard error when any write to it failed: a run whose output
// was lost does not end as a success.
int FinishStandardOutput(int status);
// That report, for a write that failed with error (0: reason unknown), for a program that writes
// standard output by other means (C++ streams); returns 1.
int ReportStandardOutputFailure(int error);

// ---- Inputs that are not regular files ----

// True when path names something other than a regular file or a folder (a FIFO, a device, a
// socket), which a font is never read from: reading one could block or never end.
bool IsIrregularFile(const std::string& path);

// ---- Write protection ----

// True when path names an existing file the process may not write: the system refuses it
// (access(2): its mode, its ACL, a read-only file system), or, for the superuser, whom access(2)
// lets through, its mode lets nobody write it. A save that replaces a file by renaming a new one
// over it needs only the folder's permission; asking this first keeps a write-protected file as it
// is. False for a path that names nothing yet.
bool IsWriteProtected(const std::string& path);

// ---- Bounded input ----

// The most a stream given as input is copied before the run fails (2 GiB).
uint64_t StreamInputLimit();

// ---- Clean-up on signals ----

// Makes SIGINT, SIGTERM and SIGHUP (when they have their default action) remove the private
// temporary folder and every file being written beside its target, then end the process by the
// same signal.
void InstallCleanupHandlers();
// Makes a read of a mapped file that another process has shortened meanwhile (a SIGBUS at an
// address that maps a file) end the run: "##### ERROR:  The file "PATH" changed while it was read;
// the run was ended." on standard error, the files being written and the temporary folder
// removed, exit status 1. Any other SIGBUS goes to the handler that was there before. Installed
// once; every mapping of a file the suite reads calls it first.
void GuardMappedReads();
// The private temporary folder, for the handlers to remove.
void SetFolderToRemoveOnSignal(const char* folder);
// A file being written outside the temporary folder (beside its target), for the handlers to
// remove; forgotten once it is renamed into place or removed.
void RegisterPendingFile(const std::string& path);
void ForgetPendingFile(const std::string& path);

// A test hook: milliseconds to wait between opening a file for writing and locking it, from the
// environment ("KOLM_TEST_DELAY_BEFORE_LOCK_MS"); 0 when unset.
unsigned DelayBeforeLockMilliseconds();

}  // namespace kolm::platform

#endif
