// kolmcatalog's message table.
#ifndef KOLMCATALOG_MESSAGES_H
#define KOLMCATALOG_MESSAGES_H

namespace kolmcatalog {

inline constexpr int kCatalogMessageCount = 37;
inline constexpr char kCatalogStringTable[] = "KolmCatalogErrors";
// Codes -1 to -37, then "END OF LIST".
extern const char* const kCatalogMessages[];

}  // namespace kolmcatalog

#endif
