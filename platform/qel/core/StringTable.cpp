// String tables: <strings><s id="27">Text</s></strings>, texts by number.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qel/QelLayout.h"
#include "qel/QelWideText.h"

namespace qel {

// Reads only the children named s of a root named strings. An element whose id is not a whole
// decimal in 32-bit range is reported and skipped, and the rest still load. The result is false
// only when the file cannot be parsed or has another root.
bool StringTable::Load(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    std::fprintf(stderr, "qel: cannot read string table %s\n", QelTerminalText(path).c_str());
    return false;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  bool ok = root && xmlStrcmp(root->name, BAD_CAST "strings") == 0;
  if (!ok) std::fprintf(stderr, "qel: %s is not a string table\n", QelTerminalText(path).c_str());
  for (xmlNodePtr n = ok ? root->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST "s") != 0) continue;
    xmlChar* id = xmlGetProp(n, BAD_CAST "id");
    char* end = nullptr;
    // Cleared first so that ERANGE speaks of this call only; inputs such as "27x" or an empty id
    // fail through end, not errno.
    errno = 0;
    long long v = id ? std::strtoll(reinterpret_cast<char*>(id), &end, 10) : 0;
    bool good = id && end && *end == 0 && end != reinterpret_cast<char*>(id) && errno != ERANGE &&
                v >= INT32_MIN && v <= INT32_MAX;  // an id past 32 bits is not another id cut short
    // With a repeated id the first text stays and the later ones are dropped without a report.
    if (good && !strings_.count(int32_t(v))) {
      xmlChar* text = xmlNodeGetContent(n);
      strings_[int32_t(v)] = ToU16(text ? reinterpret_cast<char*>(text) : "");
      xmlFree(text);
    } else if (!good) {
      std::fprintf(stderr, "qel: %s: string without a numeric id\n", QelTerminalText(path).c_str());
    }
    xmlFree(id);
  }
  xmlFreeDoc(doc);
  return ok;
}

const std::u16string* StringTable::Find(int32_t id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}

// Answers only method 2 of the AUI interface: w is the id, and the result is the text's UTF-16
// pointer, or 0 when the id is absent.
intptr_t StringTable::Inter(int32_t iface, int32_t method, QELWPARAM w, QELLPARAM) {
  if (iface == QEL_IF_AUI && method == 2) {
    const std::u16string* s = Find(int32_t(w));
    return s ? reinterpret_cast<intptr_t>(s->c_str()) : 0;
  }
  return QEL_E_NOTIMPL;
}

}  // namespace qel

QelObject QelCreateAUI(const char* path) {
  if (!path) return nullptr;
  auto* table = new qel::StringTable();
  // A table that fails to load is released, so the caller gets null rather than an empty table.
  if (!table->Load(QelResolvePath(path))) {
    table->Release();
    return nullptr;
  }
  return table->Handle();
}

QelObject QelCreateAUIW(const WCHAR* path) {
  if (!path) return nullptr;
  return QelCreateAUI(QelToUTF8(path).c_str());
}
