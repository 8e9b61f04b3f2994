#include "machinexml/AttributeReaders.h"

#include <stdexcept>

#include "xmldoc/XMLValueText.h"

namespace machinexml {

bool GetAttributeText(const platform::XmlNode &element, const CString &name, CString &value) {
  std::u16string text;
  if (!element.GetAttribute(name.view(), &text)) return false;
  value = CString(std::move(text));
  return true;
}

bool GetAttributeDouble(const platform::XmlNode &element, const CString &name, double &value) {
  CString text;
  if (!GetAttributeText(element, name, text)) return false;
  // A number written under a comma-decimal locale has a comma in place of the point.
  if (text.Find(u'.') < 0) text.Replace(u',', u'.');
  // The number forms of the documents, but for "NULL", which an attribute never holds.
  value = text == u"NULL" ? 0.0 : xmldoc::ParseXMLDouble(text);
  return true;
}

CString GetRequiredAttributeText(const platform::XmlNode &element, const CString &name) {
  CString value;
  if (!GetAttributeText(element, name, value)) throw std::runtime_error("Attribute not found");
  return value;
}

double GetRequiredAttributeDouble(const platform::XmlNode &element, const CString &name) {
  double value = 0.0;
  if (!GetAttributeDouble(element, name, value)) throw std::runtime_error("Attribute not found");
  return value;
}

} // namespace machinexml
