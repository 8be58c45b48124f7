#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"

#include "business/home/main/base/model/ParagraphDataModel.h"
#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"

#include <QCursor>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Alpha of the mark behind a spoken sentence.
constexpr int kHighlightAlpha = 38;

// Which sentences are marked, for the end-to-end tests to compare with what is spoken; off unless
// QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcMarks, "quorvel.reader.marks", QtWarningMsg)

} // namespace

ReaderParagraphItem::ReaderParagraphItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    _layout.setCacheEnabled(true);
}

QObject *ReaderParagraphItem::listModel() const
{
    return _model;
}

void ReaderParagraphItem::setListModel(QObject *model)
{
    auto *typed = qobject_cast<ReaderParagraphListModel *>(model);
    if (_model == typed)
        return;
    disconnect(_modelConnection);
    _model = typed;
    if (_model)
        _modelConnection = connect(_model, &ReaderParagraphListModel::revisionChanged, this, &ReaderParagraphItem::refresh);
    emit listModelChanged();
    refresh();
}

void ReaderParagraphItem::setParagraphIndex(int index)
{
    if (_paragraphIndex == index)
        return;
    _paragraphIndex = index;
    emit paragraphIndexChanged();
    refresh();
}

void ReaderParagraphItem::setParagraph(std::shared_ptr<ParagraphDataModel> paragraph)
{
    _ownParagraph = std::move(paragraph);
    refresh();
}

void ReaderParagraphItem::setPageIndex(int page)
{
    if (_pageIndex == page)
        return;
    _pageIndex = page;
    emit pageIndexChanged();
    refresh();
}

void ReaderParagraphItem::setDoubleMode(bool doubleMode)
{
    if (_doubleMode == doubleMode)
        return;
    _doubleMode = doubleMode;
    emit doubleModeChanged();
    refresh();
}

#define READER_STYLE_SETTER(name, member, type)                                                        \
    void ReaderParagraphItem::name(type value)                                                         \
    {                                                                                                  \
        if (member == value)                                                                           \
            return;                                                                                    \
        member = value;                                                                                \
        _layoutDirty = true;                                                                           \
        emit styleChanged();                                                                           \
        refresh();                                                                                     \
    }

READER_STYLE_SETTER(setTextColor, _textColor, const QColor &)
READER_STYLE_SETTER(setFontSize, _fontSize, double)
READER_STYLE_SETTER(setLetterSpacing, _letterSpacing, double)
READER_STYLE_SETTER(setRowSpacing, _rowSpacing, double)
READER_STYLE_SETTER(setFontFamily, _fontFamily, const QString &)
READER_STYLE_SETTER(setDark, _dark, bool)

#undef READER_STYLE_SETTER

void ReaderParagraphItem::setSpeakingTexts(const QStringList &texts)
{
    if (_speakingTexts == texts)
        return;
    _speakingTexts = texts;
    emit speakingTextsChanged();
    refresh();
}

std::shared_ptr<ParagraphDataModel> ReaderParagraphItem::_currentParagraph() const
{
    if (_ownParagraph)
        return _ownParagraph;
    return _model ? _model->paragraphAt(_paragraphIndex) : nullptr;
}

bool ReaderParagraphItem::_filteredAway() const
{
    const std::shared_ptr<ParagraphDataModel> paragraph = _currentParagraph();
    return paragraph && paragraph->filterSentenceList && paragraph->filterSentenceList->isEmpty();
}

double ReaderParagraphItem::spaceAbove() const
{
    return kSpaceAboveFactor * _rowSpacing;
}

double ReaderParagraphItem::_lineHeight() const
{
    return _fontSize * _rowSpacing;
}

QColor ReaderParagraphItem::highlightColor() const
{
    return _dark ? QColor(255, 255, 255, kHighlightAlpha) : QColor(0, 0, 0, kHighlightAlpha);
}

void ReaderParagraphItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    refresh();
}

void ReaderParagraphItem::refresh()
{
    // A delegate gets its properties one by one while it is made; lay it out once, at the end.
    if (!isComponentComplete())
        return;
    const std::shared_ptr<ParagraphDataModel> paragraph = _currentParagraph();
    const bool empty = !paragraph || _filteredAway();

    QString text;
    QList<QPair<int, int>> ranges;
    QList<QTextLayout::FormatRange> highlights;
    if (!empty) {
        text = kIndent;
        QTextCharFormat mark;
        mark.setBackground(highlightColor());
        for (const SentenceDataModel &sentence : paragraph->sentenceList) {
            const QString content = sentence.content();
            const int start = int(text.size());
            ranges.append({start, int(content.size())});
            text += content;
            // By text: every sentence that reads like a spoken one is marked.
            if (!content.isEmpty() && _speakingTexts.contains(sentence.originContent()))
                highlights.append(QTextLayout::FormatRange{start, int(content.size()), mark});
        }
    }
    if (empty != _empty || text != _text || ranges != _sentenceRanges)
        _layoutDirty = true;
    const bool marksChanged = highlights.size() != _highlights.size()
                              || !std::equal(highlights.cbegin(), highlights.cend(), _highlights.cbegin(),
                                             [](const auto &a, const auto &b) {
                                                 return a.start == b.start && a.length == b.length
                                                        && a.format == b.format;
                                             });
    _empty = empty;
    _text = text;
    _sentenceRanges = ranges;
    _highlights = highlights;

    _setCutByPage(_doubleMode && paragraph && !paragraph->fullyVisibleMap.drawnOn(_pageIndex, true));
    if (_layoutDirty)
        _layoutText();
    else if (marksChanged)
        update();
    if (marksChanged && lcMarks().isInfoEnabled()) {
        for (const QTextLayout::FormatRange &range : std::as_const(_highlights))
            qCInfo(lcMarks).noquote() << "marked:" << _text.mid(range.start, range.length);
    }
    if (_hoveredSentence >= _sentenceRanges.size())
        _setHovered(-1);
}

void ReaderParagraphItem::_layoutText()
{
    _layoutDirty = false;
    _laidOutWidth = width();
    _layout.clearLayout();
    if (_empty) {
        _layout.setText(QString());
        // A paragraph the filter emptied keeps a place of one pixel; a missing one takes none.
        setImplicitHeight(_currentParagraph() ? 1 : 0);
        update();
        return;
    }
    QFont font;
    if (!_fontFamily.isEmpty())
        font.setFamily(_fontFamily);
    font.setPixelSize(std::max(1, int(std::lround(_fontSize))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, _letterSpacing);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setText(_text);
    _layout.setFont(font);
    _layout.setTextOption(option);

    double height = 0;
    // Without a width yet every character would get a line of its own; wait for one.
    if (width() > 0) {
        const double lineHeight = _lineHeight();
        _layout.beginLayout();
        for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
            line.setLineWidth(width());
            // The glyphs sit in the middle of their line box, as with a line-height factor.
            line.setPosition(QPointF(0, height + (lineHeight - line.height()) / 2));
            height += lineHeight;
        }
        _layout.endLayout();
    }
    setImplicitHeight(spaceAbove() + height);
    update();
}

void ReaderParagraphItem::_setCutByPage(bool cut)
{
    if (_cutByPage == cut)
        return;
    _cutByPage = cut;
    emit cutByPageChanged();
}

void ReaderParagraphItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (isComponentComplete() && newGeometry.width() != _laidOutWidth)
        _layoutText();
}

int ReaderParagraphItem::sentenceAt(const QPointF &point) const
{
    if (_empty || _layout.lineCount() == 0)
        return -1;
    const double y = point.y() - spaceAbove();
    const double lineHeight = _lineHeight();
    if (y < 0 || lineHeight <= 0)
        return -1;
    const int lineIndex = int(std::floor(y / lineHeight));
    if (lineIndex >= _layout.lineCount())
        return -1;
    const QTextLine line = _layout.lineAt(lineIndex);
    if (point.x() < line.x() || point.x() >= line.x() + line.naturalTextWidth())
        return -1;
    const int position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    for (int i = 0; i < _sentenceRanges.size(); ++i) {
        const auto &[start, length] = _sentenceRanges.at(i);
        if (position >= start && position < start + length)
            return i;
    }
    return -1;
}

int ReaderParagraphItem::textPositionAt(double y) const
{
    if (_empty || _layout.lineCount() == 0)
        return -1;
    const double lineHeight = _lineHeight();
    const int lineIndex = lineHeight > 0 ? int(std::floor((y - spaceAbove()) / lineHeight)) : 0;
    return _layout.lineAt(std::clamp(lineIndex, 0, _layout.lineCount() - 1)).textStart();
}

double ReaderParagraphItem::lineTopOf(int position) const
{
    if (_empty || _layout.lineCount() == 0)
        return -1;
    const QTextLine line = _layout.lineForTextPosition(std::clamp(position, 0, int(_text.size())));
    const int lineIndex = line.isValid() ? line.lineNumber() : _layout.lineCount() - 1;
    return spaceAbove() + lineIndex * _lineHeight();
}

double ReaderParagraphItem::lineEdgeAt(double y, bool below) const
{
    const double lineHeight = _lineHeight();
    if (_empty || _layout.lineCount() == 0 || lineHeight <= 0)
        return -1;
    const double offset = y - spaceAbove();
    // Above the text or below it no line is cut.
    if (offset < 0 || offset >= _layout.lineCount() * lineHeight)
        return -1;
    const double lineTop = std::floor(offset / lineHeight) * lineHeight;
    if (offset - lineTop < kLineEdgeTolerance)
        return spaceAbove() + lineTop;
    return spaceAbove() + lineTop + (below ? lineHeight : 0);
}

QVariantList ReaderParagraphItem::sentenceExtent(int sentence) const
{
    if (_empty || _layout.lineCount() == 0 || sentence < 0 || sentence >= _sentenceRanges.size())
        return {};
    const auto &[start, length] = _sentenceRanges.at(sentence);
    const auto lineOf = [this](int position) {
        const QTextLine line = _layout.lineForTextPosition(std::clamp(position, 0, int(_text.size())));
        return line.isValid() ? line.lineNumber() : _layout.lineCount() - 1;
    };
    const int first = lineOf(start);
    const int last = length > 0 ? lineOf(start + length - 1) : first;
    return {spaceAbove() + first * _lineHeight(), spaceAbove() + (last + 1) * _lineHeight()};
}

void ReaderParagraphItem::paint(QPainter *painter)
{
    if (_empty || _layout.lineCount() == 0)
        return;
    painter->setPen(_textColor);
    _layout.draw(painter, QPointF(0, spaceAbove()), _highlights);
}

void ReaderParagraphItem::_setHovered(int sentence)
{
    if (_hoveredSentence == sentence)
        return;
    if (_hoveredSentence >= 0)
        emit sentenceExited(_pageIndex);
    _hoveredSentence = sentence;
    if (sentence >= 0) {
        setCursor(Qt::PointingHandCursor);
        emit sentenceEntered(sentence, _pageIndex);
    } else {
        unsetCursor();
    }
    emit hoveredSentenceChanged();
}

void ReaderParagraphItem::hoverEnterEvent(QHoverEvent *event)
{
    _setHovered(sentenceAt(event->position()));
}

void ReaderParagraphItem::hoverMoveEvent(QHoverEvent *event)
{
    _setHovered(sentenceAt(event->position()));
}

void ReaderParagraphItem::hoverLeaveEvent(QHoverEvent *)
{
    _setHovered(-1);
}

void ReaderParagraphItem::mousePressEvent(QMouseEvent *event)
{
    _pressedSentence = sentenceAt(event->position());
    // Off the sentences a press belongs to whatever lies below (the page's own tap).
    if (_pressedSentence < 0)
        event->ignore();
    else
        event->accept();
}

void ReaderParagraphItem::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(_pressedSentence, -1);
    if (pressed >= 0 && sentenceAt(event->position()) == pressed)
        emit sentenceClicked(pressed, _pageIndex);
    event->accept();
}

void ReaderParagraphItem::mouseUngrabEvent()
{
    _pressedSentence = -1;
}
