// libxml2's bare streaming parse of a file, the baseline of the XML conversions: every node
// read, nothing kept.
#pragma once

#include <libxml/xmlreader.h>

#include <string>

#include "plugins/landxml/SafeXmlOptions.h"

namespace bench {

// The number of nodes read, or -1 when the file cannot be parsed.
inline int BareParse(const std::string &path) {
  xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, kSafeXmlParseOptions);
  if (!reader) return -1;
  int nodes = 0, status;
  while ((status = xmlTextReaderRead(reader)) == 1) ++nodes;
  xmlFreeTextReader(reader);
  return status == 0 ? nodes : -1;
}

} // namespace bench
