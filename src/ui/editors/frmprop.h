// frmProp: the object editor. Four pages under a tab strip edit one conversion
// object (EditIObject): the destination item, the source tables with their
// joins and field mappings, the SELECT statement, and the run parameters.
// Source, join, mapping and item edits go into the object at once; the name,
// note, typed SQL, mode, priority and flags only by OK.
//
// The members are split over frmprop.cpp (frame, destination and parameters
// pages), frmprop_grid.cpp (mapping grid), frmprop_sql.cpp (SQL page),
// frmprop_sources.cpp (sources panel) and frmprop_joins.cpp (drags, join lines).
#pragma once

#include "schema/mappinggrid.h"
#include "schema/sourceframesport.h"
#include "ui/editors/frmaddobject.h"
#include "ui/editors/frmrelation.h"
#include "ui/editors/frmsourceprop.h"

#include <QDialog>
#include <QLine>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

class cIObject;
class MappingGridView;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QRubberBand;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTableWidget;
class PreviewRowsModel;
class QTextEdit;
class QToolBar;
class SourceCanvas;

// True when word, in upper case, is one of the 23 SQL keywords coloured on the SQL page.
bool IsSqlKeyword(const QString &word);
// Start and length of each keyword of text, as ColorizeSql colours them.
QList<QPair<int, int>> SqlKeywordRanges(const QString &text);
// Turns the whole text black, then the keywords navy.
void ColorizeSql(QTextEdit *rtb);
// True when no destination field of obj is output.
bool NoVisibleProperty(const cIObject &obj);

class frmProp final : public QDialog, public SourceFramesPort {
    Q_OBJECT
public:
    // The object to edit (EditIObject) and the edit mode: 1 a new object, 2 an existing one.
    struct Input {
        std::shared_ptr<cIObject> object;
        quint8 mode = 2;
    };

    explicit frmProp(const Input &input, QWidget *parent = nullptr);
    ~frmProp() override;

    // Opens the editor for input (and nCurIObject). Modal: returns once closed.
    // While an editor is open, a further request brings it to the front with
    // its own object; a modal request for another object gets an editor of its own.
    static void showEditor(QWidget *owner, bool modal, const Input &input);
    static frmProp *instance();
    // Closes the open modeless editor, as its "Закрыть" does, when it shows obj;
    // true when it did.
    static bool closeEditorOf(const std::shared_ptr<cIObject> &obj);
    // frmAddObject, shown modally (installed by install()).
    static std::function<std::optional<frmAddObject::Result>(QWidget *owner)> &destItemChooser();
    // Binds the destination item picked in the chooser to obj (SetDestItem);
    // false when it could not be bound (SetDestItem has said why).
    static bool BindDestItem(cIObject &obj, const frmAddObject::Result &item);
    // The source and join dialogs the editor opens (tests replace them).
    static std::function<std::optional<frmSourceProp::Result>(QWidget *owner,
                                                              const frmSourceProp::Input &)> &
    sourceDialog();
    // Appends the table chosen in the source dialog to obj; false when AddTable
    // refused it (it has shown why).
    static bool AddSourceTable(cIObject &obj, const frmSourceProp::Result &chosen);
    static std::function<std::optional<frmRelation::Result>(QWidget *owner,
                                                            const frmRelation::Input &)> &
    relationDialog();
    // Sets the diagram's opener of the editor.
    static void install();

    cIObject &editObject() const { return *m_obj; }
    quint8 editMode() const { return m_nEditMode; }
    bool confirmed() const { return m_bConfirmed; }
    bool changed() const { return m_bChanged; }

    // --- frame, destination and parameters pages ---
    void SaveCommonProp();
    void ShowCommonProp();
    void tbsOptions_Click();
    void Check1_Click();
    void btnDestItem_Click();
    void btnOK_Click();
    void btnApply_Click();
    void btnCancel_Click();

    // --- mapping grid ---
    void ClearProperties(qint16 nTableIndex);
    void ShowCmbExpression();
    void FieldsToExpression(const QString &strName);
    void TablesToExpression();
    void TypesToExpression();
    // A click on cell (row, col) of the grid (row 1 = destination field 1).
    void gridQuery_Click(int row, int col);
    void gridQuery_Scroll();
    void cmbExpression_LostFocus();
    void setRole(quint8 mark);  // the mark items of mnuTable
    void mnuClear_Click();
    MappingGrid &gridModel() { return m_grid; }
    // Shows the model in the grid widget.
    void refreshGrid();
    // Refills the model from the object (ShowProp) and shows it.
    void reshowGrid();

    // --- SQL page ---
    void MakeSQL();
    void btnExecute_Click();

    // --- sources panel ---
    void InitSourcePage();
    void ActivateSource(qint16 nIndex);
    void RefreshSource(qint16 nIndex);
    void EditSource();
    void AddSource();
    void RemoveControl(qint16 nIndex);
    qint16 ControlIndex(qint16 nTableIndex) const;
    bool InJoin(qint16 nTableIndex) const;
    void UnSelectedList();
    void Changed();
    void ShowMenu(quint8 nMode);
    void toolbarClick(const QString &key);
    void mnuAddSource_Click();
    void mnuSourceProp_Click();
    void mnuDeleteSource_Click();
    qint16 nActiveControl() const { return m_nActiveControl; }

    // --- drags and join lines (positions in twips) ---
    void DrawRelations();
    void DrawLine(int x1, int y1, int x2, int y2, quint32 color);
    const QList<QLine> &joinLines() const { return m_lines; }
    void lstSource_MouseDown(qint16 index, int row);
    void lstSource_MouseMove(qint16 index, int y);
    void lstSource_MouseUp(qint16 index, Qt::MouseButton button);
    void lstSource_DragDrop(qint16 index, int x, int y);
    void lblSource_MouseDown(qint16 index, int x, int y);
    void lblSource_DragDrop(qint16 index, int x, int y);
    void pbFields_DragDrop(int x, int y);
    // row: the grid widget's row under the drop point (0 = destination field 1), -1 none.
    void gridQuery_DragDrop(int row);
    bool fieldDragPending() const { return m_bFieldDrag; }

    // --- SourceFramesPort (ShowTable draws through it) ---
    void loadControl(qint16 c) override;
    int frameWidth(qint16 c) const override;
    void setFramePosition(qint16 c, int left, int top) override;
    void setFrameTag(qint16 c, qint16 tag) override;
    void setFrameVisible(qint16 c, bool visible) override;
    void setCaptionText(qint16 c, const QString &text) override;
    void setCaptionBackColor(qint16 c, quint32 color) override;
    void setCaptionVisible(qint16 c, bool visible) override;
    void addListItem(qint16 c, const QString &text) override;
    void setListVisible(qint16 c, bool visible) override;

    // One source frame: the three controls of control index c.
    struct SourceFrame {
        QFrame *frame = nullptr;
        QLabel *caption = nullptr;
        QListWidget *list = nullptr;
        int left = 0;  // twips
        int top = 0;
        qint16 tag = 0;
        quint32 captionColor = 0;
    };
    const QMap<qint16, SourceFrame> &frames() const { return m_frames; }

    // Controls, by their names.
    QTabWidget *tbsOptions() const { return m_tbsOptions; }
    QLineEdit *fldName() const { return m_fldName; }
    QLineEdit *fldType() const { return m_fldType; }
    QLineEdit *fldLocation() const { return m_fldLocation; }
    QLabel *lblItem() const { return m_lblItem; }
    QLineEdit *fldItemName() const { return m_fldItemName; }
    QPushButton *btnDestItem() const { return m_btnDestItem; }
    QTextEdit *fldDescription() const { return m_fldDescription; }
    QLineEdit *fldPriority() const { return m_fldPriority; }
    QRadioButton *optRemove() const { return m_optRemove; }
    QRadioButton *optAdd() const { return m_optAdd; }
    QRadioButton *optUpdate() const { return m_optUpdate; }
    QCheckBox *Check1() const { return m_check1; }
    QRadioButton *optNewKey() const { return m_optNewKey; }
    QRadioButton *optGroup() const { return m_optGroup; }
    QCheckBox *Check2() const { return m_check2; }
    QCheckBox *chkFaceMap() const { return m_chkFaceMap; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnApply() const { return m_btnApply; }
    QTableWidget *gridQuery() const;
    QComboBox *cmbExpression() const { return m_cmbExpression; }
    QMenu *mnuTable() const { return m_mnuTable; }
    QMenu *mnuSource() const { return m_mnuSource; }
    QAction *toolButton(const QString &key) const { return m_toolButtons.value(key); }
    QAction *mnuAddSource() const { return m_mnuAddSource; }
    QAction *mnuSourceProp() const { return m_mnuSourceProp; }
    QAction *mnuDeleteSource() const { return m_mnuDeleteSource; }
    QTextEdit *fldSQL() const { return m_fldSQL; }
    QPushButton *btnExecute() const { return m_btnExecute; }
    QTableView *DataGrid1() const { return m_dataGrid; }
    // The preview's rows; null before the first run.
    PreviewRowsModel *previewRows() const { return m_preview; }
    QLabel *lblRow() const { return m_lblRow; }
    SourceCanvas *pbFields() const { return m_pbFields; }
    QScrollArea *pbView() const { return m_pbView; }
    QLabel *lblDragField() const { return m_lblDragField; }
    // The outline that follows the pointer while a source frame is dragged.
    QRubberBand *frameOutline() const { return m_frameOutline; }

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildDestinationPage();
    QWidget *buildSourcesPage();
    QWidget *buildSqlPage();
    QWidget *buildParametersPage();
    void buildMenus();
    void FormLoad();
    void InitGrid();
    void LoadSources();
    void applySqlCommandRule();
    void commitExpression();
    void placeFrame(const SourceFrame &frame);
    void applyCaptionColor(const SourceFrame &frame);
    // Index of the edited object in IObjects; 0 when it is no longer there.
    qint16 objectIndex() const;
    // Makes the edited object the current one (nCurIObject).
    void bindEditObject() const;
    // Mouse gestures on the sources panel.
    bool panelMouseEvent(QObject *watched, QEvent *event);
    void dropAt(const QPoint &globalPos);
    void endDrag();

    std::shared_ptr<cIObject> m_obj;
    quint8 m_nEditMode = 0;
    bool m_bConfirmed = false;
    bool m_bChanged = false;

    // Grid editing.
    MappingGrid m_grid;
    int m_editRow = 0;
    int m_editCol = 0;
    QString m_oldText;
    bool m_committing = false;
    bool m_closing = false;

    // Sources panel.
    QMap<qint16, SourceFrame> m_frames;
    qint16 m_nActiveControl = 0;
    int m_nDragX = 0;
    int m_nDragY = 0;
    bool m_bFieldDrag = false;
    QString m_strDragField;
    QString m_strDragSource;
    enum class DragKind { None, Field, Frame };
    DragKind m_drag = DragKind::None;
    qint16 m_dragIndex = 0;
    QList<QLine> m_lines;

    QTabWidget *m_tbsOptions = nullptr;
    QLineEdit *m_fldName = nullptr;
    QLineEdit *m_fldType = nullptr;
    QLineEdit *m_fldLocation = nullptr;
    QLabel *m_lblItem = nullptr;
    QLineEdit *m_fldItemName = nullptr;
    QPushButton *m_btnDestItem = nullptr;
    QTextEdit *m_fldDescription = nullptr;
    QLineEdit *m_fldPriority = nullptr;
    QPushButton *m_btnChangePriority = nullptr;
    QRadioButton *m_optRemove = nullptr;
    QRadioButton *m_optAdd = nullptr;
    QRadioButton *m_optUpdate = nullptr;
    QCheckBox *m_check1 = nullptr;
    QRadioButton *m_optNewKey = nullptr;
    QRadioButton *m_optGroup = nullptr;
    QCheckBox *m_check2 = nullptr;
    QCheckBox *m_chkFaceMap = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnApply = nullptr;

    QWidget *m_sourcesPage = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMap<QString, QAction *> m_toolButtons;
    QScrollArea *m_pbView = nullptr;
    SourceCanvas *m_pbFields = nullptr;
    QLabel *m_lblDragField = nullptr;
    QRubberBand *m_frameOutline = nullptr;
    QPoint m_frameGrab;  // pixels inside the dragged frame
    MappingGridView *m_gridQuery = nullptr;
    QComboBox *m_cmbExpression = nullptr;
    QMenu *m_mnuTable = nullptr;
    QMenu *m_mnuSource = nullptr;
    QAction *m_mnuAddSource = nullptr;
    QAction *m_mnuSourceProp = nullptr;
    QAction *m_mnuDeleteSource = nullptr;

    QTextEdit *m_fldSQL = nullptr;
    QPushButton *m_btnExecute = nullptr;
    QTableView *m_dataGrid = nullptr;
    PreviewRowsModel *m_preview = nullptr;
    QLabel *m_lblRow = nullptr;

    static QPointer<frmProp> s_instance;
};
