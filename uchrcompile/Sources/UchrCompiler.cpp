// The compile of one keyboard-layout file and uchrcompile's command line.
#include "UchrCompiler.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KeyboardXmlReader.h"
#include "UchrElements.h"

namespace uchr {

int CompileKeyboardLayout(std::string_view text, std::ostream& errors, CompiledLayout& result) {
  Uchr document(errors);
  XmlParseFailure failure;
  const std::unique_ptr<XmlNode> tree = ReadKeyboardDocument(text, failure);
  if (!tree && !failure.entity.empty()) {
    document.Report(Message::EntityNotRead, {failure.entity});
    return kFailed;
  }
  if (!tree && !failure.reference.empty()) {
    document.Report(Message::BadReference,
                    {failure.reference, failure.attribute, int64_t{failure.line}});
    return kFailed;
  }
  if (!tree) {
    document.Report(Message::XmlParseError, {int64_t{failure.code}, failure.description,
                                             int64_t{failure.line}, int64_t{failure.column}});
    return kFailed;
  }
  if (document.Compile(*tree) != kSucceeded) return kFailed;
  result.data = document.Output().Release();
  result.name = document.LayoutName();
  result.group = document.Group();
  result.id = document.Id();
  return kSucceeded;
}

int CompileKeyboardLayoutFile(const char* path, std::ostream& errors, CompiledLayout& result) {
  const auto report = [&](Message message, std::initializer_list<MessageValue> values) {
    errors << kMessagePrefix << FormatMessage(message, values);
    return kFailed;
  };
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return report(Message::CannotReadFile, {path, std::strerror(errno)});
  struct stat info;
  std::string text;
  int readError = 0;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return report(Message::FileIsFolder, {path});
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (readError != 0) return report(Message::CannotReadFile, {path, std::strerror(readError)});
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    return report(Message::FileIsEmpty, {path});
  }
  return CompileKeyboardLayout(text, errors, result);
}

void PrintUsage(const char* programPath, std::ostream& out) {
  std::string_view name = programPath ? programPath : "uchrcompile";
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  out << "Usage: " << name << " [-h] file\n"
      << "Compiles XML keyboard \"file\" to standard output\n"
      << "Options:\n"
      << "\t-h\tproduce this message and exit\n";
}

int RunUchrCompile(int argc, char** argv, std::ostream& out, std::ostream& errors,
                   std::vector<uint8_t>& data) {
  // Asked for, the usage goes to standard output; after a mistake, to standard error, so that
  // it never ends up where the data was to go.
  if (argc < 2) {
    PrintUsage(argv[0], errors);
    return 1;
  }
  optind = 0;  // a fresh scan, also when called more than once in one process
  opterr = 0;  // the unknown option is reported here
  if (const int letter = getopt(argc, argv, "h"); letter != -1) {
    if (letter == 'h') {
      PrintUsage(argv[0], out);
      return 0;
    }
    const std::string option = {'-', static_cast<char>(optopt)};
    errors << kMessagePrefix << FormatMessage(Message::UnknownOption, {option});
    PrintUsage(argv[0], errors);
    return 1;
  }
  if (optind >= argc) {  // options but no file, as with a lone "--"
    PrintUsage(argv[0], errors);
    return 1;
  }
  // A second file would be left unread without a word; the run compiles nothing instead.
  if (optind + 1 < argc) {
    errors << kMessagePrefix << FormatMessage(Message::ExtraOperand, {argv[optind + 1]});
    return 1;
  }
  CompiledLayout compiled;
  const int status = CompileKeyboardLayoutFile(argv[optind], errors, compiled);
  if (status == kSucceeded) data = std::move(compiled.data);
  return status;
}

}  // namespace uchr
