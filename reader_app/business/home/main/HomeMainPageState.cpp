/*
 * Turns the view-model table into the main page's view models and its registry. The constructor
 * makes every page-scope row, registered or not, in madeAt order and parents each to the state.
 * initState then walks the table in row order, taking the made page view models and looking up the
 * application-wide ones, and hands that list to a fresh BusinessDelegator. dispose stops both
 * timers before disposing only the page's own view models. viewModel searches the made ones before
 * the registered ones.
 */
#include "business/home/main/HomeMainPageState.h"

#include "base/widget/AlertUtils.h"
#include "business/home/main/base/shortcut/ShortcutViewModel.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "base/widget/ToastUtils.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/GlobalContext.h"

#include <algorithm>

HomeMainPageState::HomeMainPageState(QObject *parent)
    : HomeMainPageState(HomeMainViewModels::table(), parent)
{
}

// The table is held by reference and its entries by address, so it must outlive the state; the
// default table is a function-local static.
HomeMainPageState::HomeMainPageState(const HomeMainViewModels::Table &table, QObject *parent)
    : BasePageState(parent)
    , _table(table)
{
    std::vector<const HomeMainViewModels::Entry *> pageRows;
    for (const HomeMainViewModels::Entry &entry : _table) {
        if (entry.scope == HomeMainViewModels::Scope::page)
            pageRows.push_back(&entry);
    }
    // Stable, so rows with equal madeAt keep table order; with the default table
    // FileManageViewModel (7) is listed before WelcomeViewModel (6) but made after it.
    std::stable_sort(pageRows.begin(), pageRows.end(),
                     [](const auto *a, const auto *b) { return a->madeAt < b->madeAt; });
    for (const HomeMainViewModels::Entry *entry : pageRows) {
        BaseChangeNotifier *viewModel = entry->get();
        if (viewModel)
            viewModel->setParent(this);
        _made.emplace_back(entry, viewModel);
    }
}

HomeMainPageState::~HomeMainPageState() = default;

void HomeMainPageState::initState()
{
    QList<BaseChangeNotifier *> members;
    for (const HomeMainViewModels::Entry &entry : _table) {
        if (!entry.registered)
            continue;
        BaseChangeNotifier *viewModel = nullptr;
        if (entry.scope == HomeMainViewModels::Scope::page) {
            // Matched by entry address, which holds only because _table is the same object the
            // constructor walked.
            const auto made = std::find_if(_made.begin(), _made.end(),
                                           [&](const auto &pair) { return pair.first == &entry; });
            viewModel = made != _made.end() ? made->second.data() : nullptr;
        } else {
            // Made now if this is the first main page of the run.
            viewModel = entry.get();
        }
        if (viewModel) {
            members.append(viewModel);
            _registered.append(viewModel);
        }
    }
    // The registry lives on in its members; the state keeps no hold of it.
    BusinessDelegator::create()->init(members);

    // Toasts, alerts and the global context switch to this state only after the delay; dispose
    // stops the timer, so a state torn down sooner is never published.
    _publishTimer.start(kPublishContextMs, [this] {
        ToastUtils::injectContext(this);
        AlertUtils::injectContext(this);
        GlobalContext::publish(this);
    });
}

void HomeMainPageState::onReadingAreaReleased()
{
    _releaseTimer.start(kCloseSidebarAfterReleaseMs, [this] {
        auto *sidebar = qobject_cast<RightSidebarViewModel *>(viewModel(QStringLiteral("RightSidebarViewModel")));
        // -1 means no sidebar page is shown, so there is nothing to close.
        if (!sidebar || sidebar->shownIndex() == -1)
            return;
        sidebar->hide(sidebar->shownIndex());
        if (auto *shortcuts = qobject_cast<ShortcutViewModel *>(viewModel(QStringLiteral("ShortcutViewModel"))))
            shortcuts->updateEditingIndex(-1);
    });
}

void HomeMainPageState::dispose()
{
    ToastUtils::releaseContext(this);
    _publishTimer.stop();
    _releaseTimer.stop();
    for (auto &[entry, viewModel] : _made) {
        if (viewModel)
            viewModel->dispose();
    }
    BasePageState::dispose();
}

QObject *HomeMainPageState::viewModel(const QString &className) const
{
    // Own view models match by the table name, which also finds unregistered pageOnly ones;
    // registered ones match by runtime class name. The first match wins.
    for (const auto &[entry, viewModel] : _made) {
        if (viewModel && className == QLatin1String(entry->name))
            return viewModel;
    }
    for (const QPointer<BaseChangeNotifier> &viewModel : _registered) {
        if (viewModel && className == QLatin1String(viewModel->metaObject()->className()))
            return viewModel;
    }
    return nullptr;
}
