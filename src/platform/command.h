// A stored-procedure command with named parameters, as the engine's catalogue
// uses one: text is the procedure name, parameters are appended in the
// procedure's own order (each with name, ADO type, direction, size, precision
// and scale) and bound by position; values are set and read by name.
//
// execute() runs "{call name(?, ...)}" on the active connection through Qt's
// ODBC driver, prepared once per connection and kept there (connection.h), so
// a call only binds and executes; another connection prepares it again. Inputs
// are converted to their declared types first (paramvalue.h), outputs are
// bound as outputs (text ones with a buffer of their declared size) and read
// back into the parameters' values. Outputs
// keep the values of the last execution; an execution that fails leaves them
// Null, never the values of an earlier call.
#pragma once

#include "platform/connection.h"
#include "platform/paramvalue.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace platform {

enum ParameterDirection { adParamInput = 1, adParamOutput = 2 };
constexpr int adCmdStoredProc = 4;

struct Parameter {
    ParameterType declared;  // name, type, size, precision, numeric scale
    int direction = adParamInput;
    QString column;          // the source column the value came from, if any
    QVariant value;          // as set by the caller; outputs: as read back
    // The last input converted to the declared type, and what it became: a value
    // set again unchanged (a code, a date) is not converted again.
    QVariant convertedFrom;
    QVariant converted;
};

class Command {
public:
    QString commandText;
    int commandType = 0;
    std::shared_ptr<Connection> activeConnection;

    // Appends a parameter without a value.
    void append(const QString &name, int type, int direction, int size,
                int precision = 0, int numericScale = 0);
    void clearParameters() { m_parameters.clear(); }

    const QVector<Parameter> &parameters() const { return m_parameters; }
    // The parameter of that name (case-insensitive); ADO error 3265 when none.
    Parameter &parameter(const QString &name);
    const Parameter &parameter(const QString &name) const;

    void setValue(const QString &name, const QVariant &value) { setValue(name, value, QString()); }
    // A value read from a source column: a value the parameter cannot take is a
    // failure that names the column.
    void setValue(const QString &name, const QVariant &value, const QString &column)
    {
        Parameter &p = parameter(name);
        p.value = value;
        p.column = column;
    }
    QVariant value(const QString &name) const { return parameter(name).value; }
    // The output that holds the key (LINK) of the record the procedure added or
    // found. Null there (an identity the server did not give back) is a failure
    // that names the procedure and the parameter, never the key 0.
    qint32 newRecordLink(const QString &name) const;

    // Runs the procedure; rows it may return are not used. Throws AppError.
    void execute();
    // Runs the procedure and gives the rows it returns (a client-side copy); output
    // parameters are not read (they go to the procedure as Null inputs). Throws AppError.
    std::unique_ptr<Recordset> openRecordset();

private:
    // The executed statement, kept on the connection.
    QSqlQuery &run(bool readOutputs);

    QVector<Parameter> m_parameters;
};

// Test seam: observer called with the call text whenever a command prepares a
// statement on a connection; an empty function removes it. Returns the one it replaces.
std::function<void(const QString &)> setPrepareObserver(
    std::function<void(const QString &)> observer);

}  // namespace platform
