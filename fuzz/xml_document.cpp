// Fuzz target: the XML document loader. The input is loaded as a file's bytes (encoding from
// its byte-order mark or declaration) and, through the document wrapper, as text. Whatever
// loads must write out in both forms, and what is written must load again (the DOM's own text
// to the same text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "platform/XmlDom.h"
#include "xmldoc/CXMLBaseFile.h"

namespace {

void Walk(const platform::XmlNode &node) {
  platform::XmlNodeList all = node.SelectNodes(u"//node() | //@*");
  for (platform::XmlNode n = all.NextNode(); n; n = all.NextNode()) {
    (void)n.Name();
    (void)n.Value();
    (void)n.Text();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  platform::XmlDocument doc = platform::XmlDocument::Create();
  if (doc.LoadBytes(bytes)) {
    const std::u16string once = doc.Xml();
    platform::XmlDocument again = platform::XmlDocument::Create();
    Check(again.LoadXml(once));
    Check(again.Xml() == once);
    Walk(doc.Node());
    // Take the root out, keep a copy and a reference past a reload.
    platform::XmlNode root = doc.DocumentElement();
    platform::XmlNode copy = root.CloneNode(true);
    Check(doc.Node().RemoveChild(root) == platform::XmlStatus::Ok);
    Check(doc.LoadXml(u"<r/>"));
    Check(copy.Xml() == root.Xml());
  }

  CXMLBaseFile file;
  if (file.ReadFromString(CString::FromUtf8(bytes))) CheckWritesOutAndLoadsAgain(file);
  return 0;
}
