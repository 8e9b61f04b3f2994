// The options every XML parse of outside input is made with. What is left out matters as much
// as what is in: no entity substitution (XML_PARSE_NOENT), no loading of an external DTD or
// its defaults (XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR, XML_PARSE_DTDVALID), no XInclude and
// no lifting of the parser's size and expansion limits (XML_PARSE_HUGE). Network access is
// forbidden and CDATA is read as text.
#pragma once

#include <libxml/parser.h>

inline constexpr int kSafeXmlParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;
