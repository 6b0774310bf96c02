/*
 * Fills the engine's commands from the catalogue and runs the order procedure through one of them.
 * PrepareCommand has to come before MakeOrder, which addresses its parameters by name. The two
 * guard classes set the pointer behind run() for the length of a call and put it back afterwards.
 */
#include "engine/cconvert.h"

#include "engine/commandcatalogue.h"
#include "engine/enginestate.h"
#include "engine/runcontext.h"
#include "platform/apperror.h"
#include "platform/prompt.h"
#include "schema/decl.h"
#include <utility>

namespace engine {

namespace {
int prepareFaultRow = 0;
}

int setPrepareFaultRow(int row)
{
    return std::exchange(prepareFaultRow, row);
}

void checkPrepareFault(int row)
{
    if (prepareFaultRow == row)
        throw platform::AppError(platform::Error::Provider, QStringLiteral("PrepareCommand"),
                                 QStringLiteral("Preparation failure of row %1").arg(row));
}

void prepareFromCatalogue(platform::Command &command, int row)
{
    // Rows count from 1 and the catalogue from 0, so row 18 reads entry 17.
    const CatalogueCommand &entry = commandCatalogue().at(row - 1);
    command.commandText = QString::fromLatin1(entry.procedure);
    command.commandType = platform::adCmdStoredProc;
    // A repeated preparation starts from an empty parameter list.
    command.clearParameters();
    for (const CatalogueParameter &p : entry.parameters) {
        // Checked once per parameter, after the old list is cleared, so a fault on this row leaves
        // the command with its text and type but no parameters.
        checkPrepareFault(row);
        command.append(QString::fromLatin1(p.name), p.type, p.direction, p.size, p.precision,
                       p.scale);
    }
}

}  // namespace engine

void cConvert::PrepareCommand()
{
    // The try encloses the whole loop: a failure at row 5 leaves rows 1 to 4 prepared and rows 6
    // onward untouched.
    try {
        for (int row = 1; row <= engine::kEngineCommandCount; ++row) {
            strConvSQL = QString::fromLatin1(engine::commandCatalogue().at(row - 1).procedure);
            engine::prepareFromCatalogue(command(row), row);
        }
    } catch (const std::exception &) {
        platform::MsgBox(QStringLiteral("Сбой при подготовке комманд к серверу"));
    }
}

void cConvert::MakeOrder(const QString &strDocObject, qint32 lngOrgLink, const QString &strDocNum,
                         const QString &strDocDate, qint32 lngFaceLink,
                         const QString &strFaceObject, const QString &strValue,
                         const QString &strValueObject)
{
    platform::Command &cmd = cmdMakeOrder();
    // Set on every call, so the command follows the destination connection current at that moment.
    cmd.activeConnection = state::connections().cnnDest;
    cmd.setValue(QStringLiteral("DOCOBJECT"), strDocObject);
    cmd.setValue(QStringLiteral("ORGLINK"), lngOrgLink);
    cmd.setValue(QStringLiteral("NUMBER"), strDocNum);
    cmd.setValue(QStringLiteral("DOCDATECHAR"), strDocDate);
    cmd.setValue(QStringLiteral("FACELINK"), lngFaceLink);
    cmd.setValue(QStringLiteral("FACEOBJECT"), strFaceObject);
    cmd.setValue(QStringLiteral("VALUE"), strValue);
    cmd.setValue(QStringLiteral("VALUE_OBJECT"), strValueObject);
    cmd.execute();
}

cConvert::Handing::Handing(cConvert &convert, engine::RunContext &run)
    : m_convert(convert), m_previous(std::exchange(convert.m_run, &run))
{
}

cConvert::Handing::~Handing()
{
    // Restoring the earlier pointer rather than null lets handings nest, provided they end in
    // reverse order.
    m_convert.m_run = m_previous;
}

cConvert::RunForCall::RunForCall(cConvert &convert) : m_convert(convert)
{
    // With a run already handed, m_own stays empty, which tells the destructor to leave the
    // pointer alone.
    if (m_convert.m_run)
        return;
    m_own = std::make_unique<engine::RunContext>();
    m_convert.m_run = m_own.get();
}

cConvert::RunForCall::~RunForCall()
{
    if (m_own)
        m_convert.m_run = nullptr;
}
