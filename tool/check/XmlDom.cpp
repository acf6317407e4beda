/*
 * Parses XML text with MSXML and wraps the nodes so that callers see plain strings and vectors
 * instead of COM calls. ParseXml creates the parser, loads the text and hands out the root; from
 * there XmlElement walks down, with the name filter and Descendants both built on the unfiltered
 * Children. A COM failure while reading a node shows up as an empty string, no value or a shorter
 * list, while a failed parse carries its reason in XmlParse::error.
 */
#include "tool/check/XmlDom.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

namespace tool::check {

using platform::com::ComPtr;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

namespace {

// {88D96A05-F192-11D4-A65F-0040963251E5}: DOMDocument60; {F5078F32-C551-11D3-89B9-0000F81FE221}:
// DOMDocument30, where version 6 is not installed.
constexpr CLSID kDomDocument60 = {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
constexpr CLSID kDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

// Takes over a BSTR that a COM getter handed out: the caller must free it, which owned does after
// the text is copied.
std::wstring Take(BSTR text) {
    UniqueBstr owned = UniqueBstr::Attach(text);
    return std::wstring(UniqueBstr::ViewOf(owned.Get()));
}

}  // namespace

std::wstring XmlElement::Name() const {
    BSTR name = nullptr;
    if (FAILED(node_->get_baseName(&name))) return std::wstring();
    return Take(name);
}

std::wstring XmlElement::Text() const {
    BSTR text = nullptr;
    if (FAILED(node_->get_text(&text))) return std::wstring();
    return Take(text);
}

std::optional<std::wstring> XmlElement::Attribute(const std::wstring& name) const {
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (FAILED(node_->get_attributes(attributes.Put())) || !attributes) return std::nullopt;
    ComPtr<IXMLDOMNode> attribute;
    UniqueBstr wanted(name);
    // A missing attribute gives S_FALSE, which FAILED would let through, hence the comparison with
    // S_OK.
    if (attributes->getNamedItem(wanted.Get(), attribute.Put()) != S_OK || !attribute) return std::nullopt;
    // An attribute is a node too, so the wrapper's Text reads its value. A present but empty
    // attribute gives an empty string, not nullopt.
    return XmlElement(attribute).Text();
}

std::vector<XmlElement> XmlElement::Children() const {
    std::vector<XmlElement> elements;
    ComPtr<IXMLDOMNode> child;
    if (FAILED(node_->get_firstChild(child.Put()))) return elements;
    while (child) {
        DOMNodeType type = NODE_INVALID;
        // Text, comments and other node types are passed over here, so whitespace between tags
        // never counts as a child.
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT) elements.emplace_back(child);
        ComPtr<IXMLDOMNode> next;
        if (FAILED(child->get_nextSibling(next.Put()))) break;
        child = std::move(next);
    }
    return elements;
}

std::vector<XmlElement> XmlElement::Children(const std::wstring& name) const {
    std::vector<XmlElement> named;
    for (XmlElement& child : Children()) {
        if (child.Name() == name) named.push_back(std::move(child));
    }
    return named;
}

std::vector<XmlElement> XmlElement::Descendants(const std::wstring& name) const {
    std::vector<XmlElement> found;
    for (XmlElement& child : Children()) {
        // Adding the child before its own descendants gives document order. Matches inside a match
        // count too: for <a><b><b/></b></a>, asking a for b finds two. The child is copied, not
        // moved, because the next line still walks it.
        if (child.Name() == name) found.push_back(child);
        for (XmlElement& deeper : child.Descendants(name)) found.push_back(std::move(deeper));
    }
    return found;
}

XmlParse ParseXml(const std::wstring& text) {
    XmlParse parse;
    ComPtr<IXMLDOMDocument> document;
    HRESULT hr = ::CoCreateInstance(kDomDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                    document.PutVoid());
    if (FAILED(hr)) {
        hr = ::CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                document.PutVoid());
    }
    if (FAILED(hr)) {
        parse.error = L"the system's XML parser (MSXML) cannot be created (HRESULT " + std::to_wstring(hr) + L")";
        return parse;
    }
    // These must be set before loadXML: with async off, the load has finished when the call
    // returns, so its result and the root can be read at once.
    document->put_async(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    UniqueBstr source(text);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = document->loadXML(source.Get(), &loaded);
    // Malformed text gives S_FALSE, which is not a failed HRESULT, so loaded has to be checked as
    // well.
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> error;
        long line = 0, column = 0;
        BSTR reason = nullptr;
        if (SUCCEEDED(document->get_parseError(error.Put())) && error) {
            error->get_line(&line);
            error->get_linepos(&column);
            error->get_reason(&reason);
        }
        std::wstring why = Take(reason);
        while (!why.empty() && (why.back() == L'\n' || why.back() == L'\r' || why.back() == L' ')) why.pop_back();
        parse.error = (why.empty() ? L"not well-formed" : why) + L" (line " + std::to_wstring(line) + L", column " +
                      std::to_wstring(column) + L")";
        return parse;
    }
    ComPtr<IXMLDOMElement> root;
    if (FAILED(document->get_documentElement(root.Put())) || !root) {
        parse.error = L"the document has no root element";
        return parse;
    }
    ComPtr<IXMLDOMNode> node;
    root.As(IID_IXMLDOMNode, node.PutVoid());
    parse.root.emplace(std::move(node));
    return parse;
}

}  // namespace tool::check
