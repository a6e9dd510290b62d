#include "xml/libxml.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <memory>
#include <mutex>

namespace xml {

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

QByteArray dumpNode(xmlDoc *Doc, xmlNode *Node)
{
    std::unique_ptr<xmlOutputBuffer, decltype(&xmlOutputBufferClose)> out(xmlAllocOutputBuffer(nullptr),
                                                                          &xmlOutputBufferClose);
    if (!out)
        return {};
    xmlNodeDumpOutput(out.get(), Doc, Node, 0, 0, "UTF-8");
    xmlOutputBufferFlush(out.get());
    return QByteArray(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out.get())),
                      static_cast<qsizetype>(xmlOutputBufferGetSize(out.get())));
}

} // namespace xml
