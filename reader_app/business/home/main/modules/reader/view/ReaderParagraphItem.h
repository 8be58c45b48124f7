#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QTextLayout>
#include <QVariantList>

#include <memory>

class ParagraphDataModel;
class ReaderParagraphListModel;

// One paragraph of the reader: the indent, then one run per sentence, each of which can be
// marked while it is spoken, hovered and clicked on its own. The text is laid out as plain runs,
// never as markup, so whatever a book holds is shown as it is.
class ReaderParagraphItem : public QQuickPaintedItem {
    Q_OBJECT
    // Where the paragraph comes from: row `paragraphIndex` of a ReaderParagraphListModel. The
    // item reads it again whenever the model's revision grows.
    Q_PROPERTY(QObject *listModel READ listModel WRITE setListModel NOTIFY listModelChanged)
    Q_PROPERTY(int paragraphIndex READ paragraphIndex WRITE setParagraphIndex NOTIFY paragraphIndexChanged)
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
    Q_PROPERTY(bool doubleMode READ doubleMode WRITE setDoubleMode NOTIFY doubleModeChanged)

    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    Q_PROPERTY(double letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY styleChanged)
    // The line-height factor; also sets the space above the paragraph.
    Q_PROPERTY(double rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY styleChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    // The dark theme marks spoken sentences in white, the others in black.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
    Q_PROPERTY(QStringList speakingTexts READ speakingTexts WRITE setSpeakingTexts NOTIFY speakingTextsChanged)

    // In double-page mode: the paragraph is cut by this page's edge and is drawn on the other;
    // one taller than the page is drawn on each page it reaches.
    Q_PROPERTY(bool cutByPage READ cutByPage NOTIFY cutByPageChanged)
    Q_PROPERTY(int hoveredSentence READ hoveredSentence NOTIFY hoveredSentenceChanged)

public:
    // The paragraph's indent, before its first sentence.
    static inline const QString kIndent = QStringLiteral("      ");
    // Space above the paragraph, times the row spacing.
    static constexpr double kSpaceAboveFactor = 20;
    // A page edge this close below a line's top is taken as at it, in pixels.
    static constexpr double kLineEdgeTolerance = 0.5;

    explicit ReaderParagraphItem(QQuickItem *parent = nullptr);

    QObject *listModel() const;
    void setListModel(QObject *model);
    int paragraphIndex() const { return _paragraphIndex; }
    void setParagraphIndex(int index);
    // Shows this paragraph instead of a model row.
    void setParagraph(std::shared_ptr<ParagraphDataModel> paragraph);
    int pageIndex() const { return _pageIndex; }
    void setPageIndex(int page);
    bool doubleMode() const { return _doubleMode; }
    void setDoubleMode(bool doubleMode);

    QColor textColor() const { return _textColor; }
    void setTextColor(const QColor &color);
    double fontSize() const { return _fontSize; }
    void setFontSize(double size);
    double letterSpacing() const { return _letterSpacing; }
    void setLetterSpacing(double spacing);
    double rowSpacing() const { return _rowSpacing; }
    void setRowSpacing(double spacing);
    QString fontFamily() const { return _fontFamily; }
    void setFontFamily(const QString &family);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    QStringList speakingTexts() const { return _speakingTexts; }
    void setSpeakingTexts(const QStringList &texts);

    bool cutByPage() const { return _cutByPage; }
    int hoveredSentence() const { return _hoveredSentence; }

    // The sentence (its position in the paragraph's list) under a point of this item; -1 for
    // the indent, the space above, the end of a line or a place without text.
    Q_INVOKABLE int sentenceAt(const QPointF &point) const;
    // The first character of the line at height `y` of this item (the first line above the
    // text, the last one below it); -1 without text. With `lineTopOf` it keeps a place in the
    // text across a re-wrap.
    Q_INVOKABLE int textPositionAt(double y) const;
    // The top of the line that holds character `position`; -1 without text.
    Q_INVOKABLE double lineTopOf(int position) const;
    // Where a page edge at height `y` should fall so as to cut no line: the top of the line it
    // cuts, or with `below` the top of the next one; -1 when it cuts none.
    Q_INVOKABLE double lineEdgeAt(double y, bool below) const;
    // The top of the first line and the bottom of the last line that hold sentence `sentence`
    // (its position in the paragraph's list); empty without text.
    Q_INVOKABLE QVariantList sentenceExtent(int sentence) const;

    // What is laid out, for checks: the text, each sentence's [start, length) in it, the marked
    // ranges, and the space above the text.
    QString text() const { return _text; }
    QList<QPair<int, int>> sentenceRanges() const { return _sentenceRanges; }
    QList<QTextLayout::FormatRange> highlightRanges() const { return _highlights; }
    double spaceAbove() const;
    QColor highlightColor() const;
    const QTextLayout &textLayout() const { return _layout; }

    // Reads the paragraph again and lays it out when anything it shows changed.
    Q_INVOKABLE void refresh();

    void paint(QPainter *painter) override;

signals:
    void listModelChanged();
    void paragraphIndexChanged();
    void pageIndexChanged();
    void doubleModeChanged();
    void styleChanged();
    void speakingTextsChanged();
    void cutByPageChanged();
    void hoveredSentenceChanged();
    // `sentence` is the position in the paragraph's sentence list.
    void sentenceClicked(int sentence, int pageIndex);
    void sentenceEntered(int sentence, int pageIndex);
    void sentenceExited(int pageIndex);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    std::shared_ptr<ParagraphDataModel> _currentParagraph() const;
    bool _filteredAway() const;
    void _layoutText();
    double _lineHeight() const;
    void _setHovered(int sentence);
    void _setCutByPage(bool cut);

    QPointer<ReaderParagraphListModel> _model;
    QMetaObject::Connection _modelConnection;
    std::shared_ptr<ParagraphDataModel> _ownParagraph;
    int _paragraphIndex = -1;
    int _pageIndex = 0;
    bool _doubleMode = false;

    QColor _textColor = Qt::black;
    double _fontSize = 18;
    double _letterSpacing = 0;
    double _rowSpacing = 1.8;
    QString _fontFamily;
    bool _dark = false;
    QStringList _speakingTexts;

    // What the layout was made from; a refresh that finds the same skips the layout.
    bool _empty = true;
    QString _text;
    QList<QPair<int, int>> _sentenceRanges;
    QList<QTextLayout::FormatRange> _highlights;
    QTextLayout _layout;
    double _laidOutWidth = -1;
    bool _layoutDirty = true;

    bool _cutByPage = false;
    int _hoveredSentence = -1;
    int _pressedSentence = -1;
};
