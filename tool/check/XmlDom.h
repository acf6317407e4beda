// A read-only view of an XML document as the platform's parser (MSXML, through COM) reads it:
// for the statistics document a service object returns and for reading our JUnit file back in
// tests. Element names are local names (without a namespace prefix), so a document in the
// UnifiedPOS namespace reads the same as one without. Use on a thread in a COM apartment.
#pragma once

#include "platform/com/ComPtr.h"

#include <msxml2.h>

#include <optional>
#include <string>
#include <vector>

namespace tool::check {

class XmlElement {
public:
    explicit XmlElement(platform::com::ComPtr<IXMLDOMNode> node) : node_(std::move(node)) {}
    std::wstring Name() const;                                   // local name
    std::wstring Text() const;                                   // all text inside
    std::optional<std::wstring> Attribute(const std::wstring& name) const;
    std::vector<XmlElement> Children() const;                    // elements only, in order
    std::vector<XmlElement> Children(const std::wstring& name) const;
    // Every element of that name at any depth below this one, in document order.
    std::vector<XmlElement> Descendants(const std::wstring& name) const;

private:
    platform::com::ComPtr<IXMLDOMNode> node_;
};

struct XmlParse {
    std::optional<XmlElement> root;  // when the document is well-formed
    std::wstring error;              // the parser's reason and position otherwise
};

// Parses text (no external entities or DTDs are fetched).
XmlParse ParseXml(const std::wstring& text);

}  // namespace tool::check
