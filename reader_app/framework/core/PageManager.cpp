#include "framework/core/PageManager.h"

#include "framework/core/BasePage.h"
#include "framework/core/PageUtils.h"
#include "framework/core/QtWindowManager.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

PageManager *g_installed = nullptr;

constexpr qint64 kMountRetryMs = 30;
constexpr qint64 kShowDelayMs = 100;
constexpr qint64 kStartSizeAgainMs = 250;
constexpr qint64 kShadowDelayMs = 200;
constexpr qint64 kAfterFullScreenMs = 1000;
constexpr qint64 kPixelRatioCheckMs = 1000;
constexpr qint64 kSaveBoundsDebounceMs = 30;
const QString kSaveBoundsTag = QStringLiteral("kWindowStatusUpdate");

const QSizeF kMinimumSize(PageManager::kMinimumWidth, PageManager::kMinimumHeight);

QString rectText(const QRectF &rect)
{
    QString text;
    QDebug(&text).nospace() << rect;
    return text;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

PageManager &PageManager::instance()
{
    if (!g_installed)
        new PageManager(QtWindowManager::instance());
    return *g_installed;
}

PageManager::PageManager(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , _windowManager(windowManager)
    , _previous(g_installed)
{
    g_installed = this;
    _windowManager.addListener(this);
}

PageManager::~PageManager()
{
    _windowManager.removeListener(this);
    if (g_installed == this)
        g_installed = _previous.data();
}

QCoro::Task<void> PageManager::prepare(RouteTable routes)
{
    _routes = std::move(routes);
    delete _pageContainer;
    _pageContainer = new PageContainer(_windowManager, this);

    _windowManager.ensureInitialized();

    // The start size is fitted to today's screens here already, so the size set again once the
    // window is up agrees with where the main page places it.
    const std::optional<QRectF> saved = PageUtils::getWindowBounds(kHomeMain);
    const QRectF start = _onScreen(saved ? *saved : QRectF(QPointF(), kMinimumSize));
    _startSize = start.size();

    WindowOptions options;
    options.size = _startSize;
    options.center = false;
    options.minimumSize = _minimumSizeAt(start);
    options.skipTaskbar = false;
    options.titleBarHidden = true;
    _windowManager.waitUntilReadyToShow(options, [self = QPointer<PageManager>(this)] {
        if (self)
            self->_onWindowReady();
    });

    _switchPage(kHomeMain);
    co_return;
}

void PageManager::_onWindowReady()
{
    _windowManager.setBackgroundColor(QColor(0, 0, 0, 0));
    _later(kShowDelayMs, [this] {
        _windowManager.show();
        _windowManager.focus();
    });
    _later(kStartSizeAgainMs, [this] {
        if (!_showsPage(kHomeMain))
            return;
        _windowManager.setMinimumSize(_minimumSizeAt(_windowManager.bounds()));
        _windowManager.setSize(_startSize);
    });
}

void PageManager::switchPage(const QString &name)
{
    instance()._switchPage(name);
}

void PageManager::enableMovable(bool enabled)
{
    if (!g_installed || !g_installed->_pageContainer)
        return;
    PageContainerState *state = g_installed->_pageContainer->state();
    if (state->mounted())
        state->enableMovable(enabled);
}

BasePage *PageManager::currentPage() const
{
    if (!_pageContainer || !_pageContainer->state()->mounted())
        return nullptr;
    return _pageContainer->state()->page();
}

void PageManager::_switchPage(const QString &name)
{
    if (!_pageContainer || !_pageContainer->state()->mounted()) {
        _later(kMountRetryMs, [this, name] { _switchPage(name); });
        return;
    }
    if (!_routes.contains(name))
        return;

    BasePage *page = _routes.build(name);
    if (!page)
        return;
    // Held by the manager until the container takes it over.
    page->setParent(this);
    page->setPageSettings({name, QString::number(_switchCount)});

    if (_windowManager.isFullScreen()) {
        _windowManager.setFullScreen(false);
        _later(kAfterFullScreenMs, [this, guarded = QPointer<BasePage>(page)] {
            if (guarded)
                _switchPageWindow(guarded);
        });
    } else {
        _switchPageWindow(page);
    }
    ++_switchCount;
}

void PageManager::_switchPageWindow(BasePage *page)
{
    PageContainerState *container = _pageContainer->state();
    if (_currentPageName)
        _left.insert(*_currentPageName, {_windowManager.bounds(), _windowManager.isMaximized()});
    _switching = true;
    _currentPageName.reset();
    container->invisibleForAWhile();

    const WindowSettings &settings = page->windowSettings();
    const QString name = page->name();
    std::optional<QRectF> bounds;
    if (settings.initialBounds)
        bounds = settings.initialBounds();
    if (settings.restoreSavedBounds) {
        if (const std::optional<QRectF> saved = PageUtils::getWindowBounds(name))
            bounds = saved;
    }
    // A page that names no bounds keeps the window where it is.
    QRectF rect = bounds ? *bounds : _windowManager.bounds();
    // Saved bounds may lie on a screen that is gone, or be larger than the screen it has now; a
    // window placed there could not be reached.
    rect = _onScreen(rect);

    Console::log(QStringLiteral("[PageManager] switch page(") + page->desc()
                 + QStringLiteral(") bounds(") + rectText(rect) + QStringLiteral(") resizable(")
                 + boolText(settings.resizable) + QStringLiteral(") alwaysOnTop(")
                 + boolText(settings.alwaysOnTop) + QStringLiteral(")"));

    _windowManager.setResizable(settings.resizable);
    _windowManager.setAlwaysOnTop(settings.alwaysOnTop);
    if (settings.frameShadow) {
        _later(kShadowDelayMs, [this] { _windowManager.setHasShadow(true); });
    } else {
        _windowManager.setAsFrameless();
        _windowManager.setHasShadow(false);
    }
    _windowManager.setMinimumSize(name == kHomeMain ? _minimumSizeAt(rect) : rect.size());
    // A page whose bounds are its own comes back maximised when it was left so; its saved bounds
    // stay those it is restored to. Any other page takes the window in its own bounds.
    const bool maximized = settings.restoreSavedBounds && _left.value(name).maximized;
    if (!maximized || !_windowManager.isMaximized()) {
        if (_windowManager.isMaximized())
            _windowManager.setMaximized(false);
        _windowManager.setBounds(rect);
        if (maximized)
            _windowManager.setMaximized(true);
    }
    // These bounds fit the screens at today's ratio: only a later change of it calls for fitting
    // them again.
    if (name == kHomeMain)
        _lastPixelRatio = _windowManager.devicePixelRatio();

    container->switchPage(page);
    _switching = false;
    _currentPageName = name;
}

bool PageManager::_showsPage(const QString &name) const
{
    const BasePage *page = currentPage();
    return page && page->pageSettings() && page->name() == name;
}

void PageManager::onWindowMoved()
{
    onDpiChanged();
    _saveBoundsIfShown();
}

void PageManager::onWindowResized()
{
    _saveBoundsIfShown();
}

void PageManager::_saveBoundsIfShown()
{
    if (_switching)
        return;
    const BasePage *page = currentPage();
    if (page && page->windowSettings().restoreSavedBounds && page->pageSettings())
        PageUtils::saveWindowBounds(page->name());
}

void PageManager::onDpiChanged()
{
    if (!_showsPage(kHomeMain))
        return;
    // The window settles on its new screen first; then the minimum and the bounds are applied
    // again in the new ratio.
    _later(kPixelRatioCheckMs, [this] {
        const double ratio = _windowManager.devicePixelRatio();
        if (ratio == _lastPixelRatio)
            return;
        _lastPixelRatio = ratio;
        // Where the user put the window is theirs; only a size the screen cannot hold shrinks.
        const QRectF bounds = _windowManager.bounds();
        _windowManager.setMinimumSize(_minimumSizeAt(bounds));
        // The window manager sizes a maximised or full-screen window to its screen itself, and
        // bounds set now would end that state.
        if (_windowManager.isMaximized() || _windowManager.isFullScreen())
            return;
        _windowManager.setBounds(
            QRectF(bounds.topLeft(), bounds.size().boundedTo(_screenSizeAt(bounds))));
    });
}

QRectF PageManager::_onScreen(const QRectF &bounds) const
{
    return PageUtils::placeOnScreens(bounds, _windowManager.screenFrames());
}

QSizeF PageManager::_screenSizeAt(const QRectF &bounds) const
{
    const QRectF screen = PageUtils::screenOf(bounds, _windowManager.screenFrames());
    if (screen.isEmpty())
        return {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    return screen.size();
}

QSizeF PageManager::_minimumSizeAt(const QRectF &bounds) const
{
    // A screen smaller than the usual minimum must still hold the whole window.
    return kMinimumSize.boundedTo(_screenSizeAt(bounds));
}

void PageManager::_saveWindowBounds(const QString &name)
{
    DebounceUtil::debounce(kSaveBoundsTag, kSaveBoundsDebounceMs,
                           [self = QPointer<PageManager>(this), name] {
                               if (!self || self->_currentPageName != name)
                                   return;
                               WindowManager &window = self->_windowManager;
                               // The bounds to come back to are the normal window's, never
                               // those the window manager gives a maximised or full-screen one.
                               if (window.isMaximized() || window.isFullScreen())
                                   return;
                               QRectF bounds = window.bounds();
                               if (self->_currentPageName != name)
                                   return;
                               // A window on no screen is saved where the next start shows it.
                               const QList<QRectF> screens = window.screenFrames();
                               if (std::none_of(screens.begin(), screens.end(),
                                                [&](const QRectF &screen) { return screen.intersects(bounds); }))
                                   bounds = PageUtils::placeOnScreens(bounds, screens);
                               PageUtils::writeWindowBounds(name, bounds);
                           });
}

void PageManager::_later(qint64 delayMs, std::function<void()> work)
{
    TimeSource::current().startTimer(delayMs, false,
                                     [self = QPointer<PageManager>(this), work = std::move(work)] {
                                         if (self)
                                             work();
                                     });
}
