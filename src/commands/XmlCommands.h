#pragma once
// The XML commands: VALIDATEXML checks a document against XML schemas and writes the verdict into
// a result file; XMLROZVVYSL moves the records of a tax-return filing from one file into another.
#include "request/TessvarUtils.h"

// XMLFILE, XSD (entries "schema<2>namespace" separated by <3>), RESPONSE. True when the document
// was found valid. Raises only when the result file cannot be written.
bool ValidateXML(const TStringList &List);
// SOURCEFILE, TARGETFILE, TYP, XMLTAG. True when the target was saved.
bool XMLRozvVysl(const TStringList &List);
