// The catalogue of the converter's stored-procedure commands, in the order of
// preparation: rows 1 to 30 are the engine's commands (cConvert), rows 31 and
// 32 the two program-wide ones. Each parameter is listed in the order the
// procedure declares it, with its ADO type, size, precision, scale and
// direction; the server part's procedures declare theirs in the same order.
#pragma once

#include <QString>
#include <vector>

namespace engine {

struct CatalogueParameter {
    const char *name;
    int type;       // ADO data-type number
    int size;
    int precision;  // adNumeric only
    int scale;      // adNumeric only
    int direction;  // 1 in, 2 out
};

struct CatalogueCommand {
    const char *procedure;  // "os_InsertToDiction"
    const char *member;     // "cmdInsertToDiction"
    std::vector<CatalogueParameter> parameters;
};

// All 32 rows.
const std::vector<CatalogueCommand> &commandCatalogue();

// Number of the rows that cConvert prepares (1..30).
constexpr int kEngineCommandCount = 30;

}  // namespace engine
