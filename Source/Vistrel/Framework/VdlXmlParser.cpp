/*
 * Loads one XML file into a held document and hands out its root node.
 */
#include "VdlXmlParser.h"

#include "VdlXmlWrapper.h"

namespace Vardel {

int CVdlXmlParser::Open(const WCHAR* path, size_t maxBytes) {
  // Closing first means a failed Open leaves no earlier document behind.
  m_Doc.Close();
  if (!path) return 0;
  m_Doc.Adopt(XMLWrapper_LoadXML(path, maxBytes));
  return m_Doc.Document() ? 1 : 0;
}

CVdlXmlNode CVdlXmlParser::GetRootNode() const { return XMLWrapper_GetRootNode(m_Doc.Document()); }

}  // namespace Vardel
