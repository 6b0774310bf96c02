// Postings: per source row the document (os_GetBuhDoc), the posting under it
// (os_AddProv) and its debit and credit analytics (os_AddProvAP), each analytic
// value resolved through a diagram relation of the postings object.
#include "engine/cconvert.h"

#include "engine/convertsupport.h"
#include "engine/fieldvalues.h"
#include "engine/procbar.h"
#include "engine/routinesteps.h"
#include "engine/runcontext.h"
#include "platform/variantvalue.h"
#include "schema/ciobject.h"

#include <QDateTime>
#include <functional>
#include <optional>

using engine::protocolLine;

namespace {

// The value as text, untrimmed, cut to its first n characters; Null stays Null.
QVariant firstCharacters(const QVariant &value, int n)
{
    // Null is tested before the conversion so that an absent value reaches the procedure as Null,
    // not as a text.
    if (platform::isNullValue(value))
        return QVariant();
    // A text shorter than n comes back whole. With n = 3, "20145" gives "201" and "20" stays "20".
    return platform::toText(value).left(n);
}

// True when the object has a field coded code that is not output: its
// posting parameter is sent as Null rather than failing the posting.
bool notOutput(const cIObject &obj, const char *code)
{
    // The comparison is exact, including case, and the first field with the code decides. Field
    // numbers start at 1. A field counts as not output when its SOURCE_FPOS is 0 or negative.
    const QString wanted = QLatin1String(code);
    for (qint16 i = 1; i <= obj.PropertyCount(); ++i)
        if (obj.field(i).CODE == wanted)
            return obj.field(i).SOURCE_FPOS <= 0;
    // A code that no field has is not treated as "not output": addPosting then goes on to read it
    // from the source row.
    return false;
}

QString linkLine(qint32 link)
{
    return QStringLiteral(" OK!  (") + QString::number(link) + QLatin1Char(')');
}

// One run of ConvertToGProv over an object's source rows; every step runs
// under the routine's trap, which logs the failure and goes on.
class PostingConversion {
public:
    // The two failure handlers are built once and shared by every row. They differ in message, so
    // the protocol tells a failed posting from a failed analytic.
    PostingConversion(cConvert &convert, platform::Recordset &rec, const cIObject &iObject)
        : m_convert(convert), m_rec(rec), m_iObject(iObject),
          m_onFailure(engine::logFailure(run(), QStringLiteral("Сбой при добавлении в G_PROV."))),
          m_onAnalyticFailure(engine::logFailure(
              run(), QStringLiteral("Сбой при добавлении аналитики проводки.")))
    {
    }

    // The result tells the caller whether body got through. Callers gather it in a flag and send a
    // command only when every value it needs was read.
    bool step(const std::function<void()> &body)
    {
        return engine::attemptStep(run(), body, m_onFailure);
    }

    void clearTarget()
    {
        engine::clearObject(run(), [&](engine::Clearing &clearing) {
            protocolLine(run(), QStringLiteral("Очистка операций вида 'Прочие операции'"));
            // Only postings whose OBJECT is the link of the 'DOCUMENTS_OPER' object are deleted;
            // the other rows of G_PROV stay.
            protocolLine(run(), engine::deletedLine(clearing.run(
                QStringLiteral("удалении из G_PROV"),
                QStringLiteral("DELETE FROM G_PROV WHERE OBJECT = (Select Link From "
                               "S_OBJECTS Where Code = 'DOCUMENTS_OPER')"))));
        });
    }

    // The document. A value that cannot be read leaves the document unknown,
    // and the row's posting is then not sent.
    std::optional<qint32> findDocument()
    {
        QString number;
        QString kind;
        QVariant date;
        QVariant postingDate;
        // Each value is read in its own step, and &= does not short-circuit. After a failure the
        // remaining values are still read, so each failure is logged separately and the line below
        // shows whatever could be read.
        bool filled = step([&] { number = text("NUMBER"); });
        filled &= step([&] { date = engine::dateValue(value("DATE")); });
        filled &= step([&] { kind = text("OBJECT"); });
        filled &= step([&] { postingDate = engine::dateValue(value("DATE_PROV")); });
        const QString shownDate = date.isValid()
            ? date.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"))
            : QString();
        protocolLine(run(), QStringLiteral("Поиск/Создание документа (№ ") + number
                         + QStringLiteral(", дата: ") + shownDate + QStringLiteral(", вид: ")
                         + kind + QLatin1Char(')'),
                     true);
        // The link stays empty unless all four values were read, the procedure ran and its DOCLINK
        // was read. addPosting tests exactly this.
        std::optional<qint32> docLink;
        if (filled) {
            step([&] {
                platform::Command &cmd = engine::onDestination(m_convert.cmdGetBuhDoc());
                cmd.setValue(QStringLiteral("CNUMBER"), number, column("NUMBER"));
                cmd.setValue(QStringLiteral("CDATE"), date, column("DATE"));
                cmd.setValue(QStringLiteral("OBJECT"), kind, column("OBJECT"));
                cmd.setValue(QStringLiteral("CDATEPROV"), postingDate, column("DATE_PROV"));
                cmd.execute();
                docLink = cmd.newRecordLink(QStringLiteral("DOCLINK"));
                protocolLine(run(), linkLine(*docLink));
            });
        }
        return docLink;
    }

    // The posting under the document; its LINK, 0 when none was added.
    qint32 addPosting(const std::optional<qint32> &docLink)
    {
        QString debit;
        QString credit;
        // These two texts serve the protocol line only. The loop below reads both fields again for
        // the parameters, so a failure here does not touch the filled flag.
        step([&] { debit = text("DEBIT"); });
        step([&] { credit = text("CREDIT"); });
        protocolLine(run(), QStringLiteral("Добавляем проводку (Дт: ") + debit
                         + QStringLiteral(", Кт: ") + credit + QLatin1Char(')'),
                     true);
        platform::Command &prov = engine::onDestination(m_convert.cmdAddProv());
        // The command is reused from row to row, so its inputs are cleared before new ones are
        // set. Without a document the clearing is skipped and filled starts false; the loop still
        // runs, but nothing is executed.
        bool filled = docLink.has_value() && step([&] { engine::clearInputs(prov); });
        if (filled)
            prov.setValue(QStringLiteral("DOCLINKUP"), *docLink);
        // Each entry pairs a procedure parameter with the field code that feeds it; the two can
        // differ, as NAMEPROV takes the field NAME. The last number picks how the value is read:
        // DEBIT with 10 sends at most ten characters, OSGU_D with 3 at most three.
        const struct {
            const char *parameter;
            const char *code;
            int form;  // 0 text, 1 value, n > 1 first n characters
        } parameters[] = {
            {"NAMEOPER", "NAME_OPER", 0}, {"SUMMA", "SUMMA", 1},   {"QUANTITY", "QUANTITY", 1},
            {"STORNO", "STORNO", 1},      {"DEBIT", "DEBIT", 10},  {"OSGU_D", "OSGU_D", 3},
            {"CREDIT", "CREDIT", 10},     {"OSGU_K", "OSGU_K", 3}, {"ECON_OPER", "ECON_OPER", 1},
            {"NAMEPROV", "NAME", 0},
        };
        for (const auto &p : parameters) {
            filled &= step([&] {
                // A field left out of the output is a normal case: Null is sent, the source is not
                // read, and the step succeeds, so filled is kept.
                if (notOutput(m_iObject, p.code)) {
                    prov.setValue(QLatin1String(p.parameter), QVariant());
                    return;
                }
                QVariant v = p.form == 0   ? QVariant(text(p.code))
                             : p.form == 1 ? value(p.code)
                                           : firstCharacters(value(p.code), p.form);
                prov.setValue(QLatin1String(p.parameter), v, column(p.code));
            });
        }
        // Zero is the answer for every way of not adding: a missing document, an unread value, a
        // failed call, or a procedure that gives 0.
        qint32 provLink = 0;
        if (filled) {
            step([&] {
                prov.execute();
                provLink = prov.newRecordLink(QStringLiteral("PROVLINK"));
                // The write is counted and given its witness only for a nonzero link, so a posting
                // the procedure did not add is logged but not counted.
                if (provLink != 0) {
                    engine::noteRowWrite(run());
                    engine::witnessWork(run(), engine::linkWitness(QStringLiteral("G_PROV"),
                                                                   QStringLiteral("G_PROV"),
                                                                   provLink));
                }
                protocolLine(run(), provLink != 0 ? linkLine(provLink)
                                                  : QStringLiteral("Не добавлена"));
            });
        }
        return provLink;
    }

    // The analytics of an added posting: each field is read from its own
    // SELECT column; a field that is not output is passed over.
    void addAnalytics(qint32 provLink)
    {
        // The link is tested in the loop condition, so with provLink 0 no field is looked at.
        for (qint16 i = 1; i <= m_iObject.PropertyCount() && provLink > 0; ++i)
            addAnalytic(i, provLink);
    }

private:
    QString text(const char *code)
    {
        return engine::codeText(m_rec, m_iObject, QLatin1String(code));
    }
    QVariant value(const char *code)
    {
        return engine::codeValue(m_rec, m_iObject, QLatin1String(code));
    }
    // The name of the source column mapped to code.
    QString column(const char *code)
    {
        return engine::codeColumnName(m_rec, m_iObject, QLatin1String(code));
    }

    void addAnalytic(qint16 i, qint32 provLink)
    {
        // The side of the posting is taken from the start of the field's caption: "Дт" is debit,
        // "Кт" is credit. A field with another caption is no analytic and is skipped without a
        // message.
        const QString caption = m_iObject.ObjectProperty(i, pcDestFName).toString();
        const bool debitSide = caption.startsWith(QStringLiteral("Дт"));
        if (!debitSide && !caption.startsWith(QStringLiteral("Кт")))
            return;
        // Positions count from 1, while the recordset's columns count from 0, hence pos - 1 below.
        // A field at position 3 is read from column 2.
        const qint16 pos = platform::toInt16(m_iObject.ObjectProperty(i, pcSourceFPos));
        if (pos <= 0)
            return;
        const QString code = m_iObject.ObjectProperty(i, pcCode).toString();
        // The analytic's code is the field code without its last two characters: "ABCD_1" gives
        // "ABCD". qMax keeps the length from going negative, so a code of one character gives an
        // empty text.
        const QString analytic = code.left(qMax(0, int(code.size()) - 2));
        QString analyticValue;
        // An unreadable value ends this field only; addAnalytics goes on with the next one.
        if (!step([&] { analyticValue = FieldText(engine::columnField(m_rec, pos - 1)); }))
            return;
        if (!IsFKField(m_iObject, pos))
            return;
        // The look-up and the insert share one step with the analytics' own message. If the
        // look-up fails, the insert is not reached, while the posting added earlier is left as it
        // is.
        engine::attemptStep(run(), [&] {
            qint16 pk = 0;
            // relatedObject has to come first: it gives the object to search in, and pk is passed
            // through it before referencedLink uses both.
            const cIObject &referenced = engine::relatedObject(m_iObject, pos, pk);
            protocolLine(run(), QStringLiteral(" * Поиск ссылки для [") + analytic
                                + QStringLiteral("] = '") + analyticValue
                                + QStringLiteral("' в таблице '")
                                + referenced.DestProperty(pcDestCode).toString()
                                + QLatin1Char('\''));
            const qint32 link =
                engine::referencedLink(m_convert, referenced, analyticValue, pk, QString());
            protocolLine(run(), link != 0
                                    ? QStringLiteral(" Ссылка найдена - ") + QString::number(link)
                                    : QStringLiteral(" !!! Не найдено"));
            // An empty analytic is looked up too, but refers to nothing.
            if (link == 0 && !engine::blanksTrimmed(analyticValue).isEmpty())
                engine::noteReferenceNotFound(run());
            else if (link != 0)
                engine::noteReferenceFound(run());
            // Only a positive link is sent. With 0 the posting stays without this analytic.
            if (link > 0) {
                platform::Command &ap = engine::onDestination(m_convert.cmdAddProvAP());
                ap.setValue(QStringLiteral("PROVLINKUP"), provLink);
                ap.setValue(QStringLiteral("DICTIONCODE"), analytic);
                // The side goes as a number: 0 for debit, 1 for credit.
                ap.setValue(QStringLiteral("DB_KT"), debitSide ? 0 : 1);
                ap.setValue(QStringLiteral("DICTIONLINK"), link);
                ap.execute();
            }
        }, m_onAnalyticFailure);
    }

    // The run handed to the routine.
    engine::RunContext &run() const { return m_convert.run(); }

    // These references are not owned: the converter, the recordset and the object must outlive the
    // conversion. m_convert must stay declared before the handlers, because their initialisers
    // call run(), which reads it.
    cConvert &m_convert;
    platform::Recordset &m_rec;
    const cIObject &m_iObject;
    const engine::FailureHandler m_onFailure;
    const engine::FailureHandler m_onAnalyticFailure;
};

}  // namespace

void cConvert::ConvertToGProv(platform::Recordset &rec, const cIObject &iObject, ProcBar &ProcBar)
{
    // This must precede the conversion, whose constructor already calls run().
    const RunForCall handed(*this);
    PostingConversion conversion(*this, rec, iObject);
    conversion.step([&] { engine::StartProcBar(ProcBar, rec); });
    // The clearing runs once and before the first row; later it could delete postings this run has
    // just added.
    if (iObject.Mode() == ObjectMode::ClearThenAdd)
        conversion.clearTarget();
    for (qint32 row = 1; !rec.eof(); ++row) {
        protocolLine(run(), QString(40, QLatin1Char('-')));
        protocolLine(run(), QStringLiteral("Запись № ") + QString::number(row), true);
        const std::optional<qint32> docLink = conversion.findDocument();
        // The inner call runs first and its link feeds the outer one. A row without a document
        // gives 0 here and so gets no analytics.
        conversion.addAnalytics(conversion.addPosting(docLink));
        // Nothing else in the loop moves the recordset, so each pass must end here, whether or not
        // the row was written.
        engine::finishRow(run(), ProcBar, rec);
    }
}
