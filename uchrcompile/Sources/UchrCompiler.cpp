// The compile of one keyboard-layout file and uchrcompile's command line.
#include "UchrCompiler.h"

#include <getopt.h>

#include <fstream>
#include <sstream>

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
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    errors << kMessagePrefix << FormatMessage(Message::CannotReadFile, {path});
    return kFailed;
  }
  return CompileKeyboardLayout(text.view(), errors, result);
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
  if (argc < 2) {
    PrintUsage(argv[0], out);
    return 1;
  }
  optind = 0;  // a fresh scan, also when called more than once in one process
  opterr = 0;  // an unknown option shows the usage, nothing else
  while (getopt(argc, argv, "h") != -1) {
    PrintUsage(argv[0], out);
    return 0;
  }
  if (optind >= argc) {  // options but no file, as with a lone "--"
    PrintUsage(argv[0], out);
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
