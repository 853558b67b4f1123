// The event-by-event parse that, under -v, shows where a document that failed to parse goes wrong.
#ifndef KOLMXML_DIAGNOSTIC_PARSE_H
#define KOLMXML_DIAGNOSTIC_PARSE_H

#include <string>
#include <vector>

namespace kolmxml {

// Parses data again with tracing callbacks, writing the trace to standard error.
void RunDiagnosticParse(const std::vector<char>& data, const std::string& location);

}  // namespace kolmxml

#endif
