// Field values and destination-field look-ups, for the engine in one include.
// They live below the engine because the object checks and the source tables
// use them too: values and type names in platform, look-ups in schema.
#pragma once

#include "platform/fieldvalues.h"
#include "schema/fieldlookups.h"
