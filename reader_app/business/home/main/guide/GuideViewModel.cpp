#include "business/home/main/guide/GuideViewModel.h"

#include "base/widget/SharedWidgetQmlTypes.h"
#include "framework/core/Preferences.h"

const QString GuideViewModel::kAppFirstGuideKey = QStringLiteral("kAppFirstGuideKey");

GuideViewModel::GuideViewModel(QObject *parent) : BaseChangeNotifier(parent)
{
    SharedWidgetQmlTypes::registerTypes();
    _readTimer.start(0, [this] { _initData(); });
}

void GuideViewModel::_initData()
{
    if (disposed())
        return;
    // Settings reset after their file was found damaged, or lost beside the books' descriptions,
    // are not a first run.
    const Preferences &store = Preferences::instance();
    updateGuideShow(store.getInt(kAppFirstGuideKey) != 1 && !store.damagedAtStart() && !store.orphanedValuesAtStart());
}

void GuideViewModel::updateGuideShow(bool show)
{
    _showGuide = show;
    if (!show)
        Preferences::instance().setInt(kAppFirstGuideKey, 1);
    notifyListeners();
}

void GuideViewModel::updateStep(int step)
{
    _step = step;
    notifyListeners();
}
