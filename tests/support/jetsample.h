// The seven tables of a schema file in the layout of files written on Windows
// (Jet column kinds), empty or filled with a small sample schema.
#pragma once

#include "jetwriter.h"

// The seven tables with their columns and no rows.
QList<jetwriter::Table> jetSchemaTables();

// One schema "Образец" with objects objects, each with three fields, a source of
// two columns and a join; object 1 has an 800-character description and a
// 3000-character statement; one diagram relation per pair of neighbours.
QList<jetwriter::Table> sampleJetSchema(int objects);
