#pragma once

#include "business/voice/core/VoiceModel.h"
#include "business/voice/core/VoicePlayDemoServiceEventListener.h"
#include "business/voice/core/VoiceServiceEventListener.h"
#include "business/voice/list/VoiceListDialogCategoryItem.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

// One open voice list: the voices by row, the voice shown as selected, the demo playing and
// whether the first-time guide is to be shown.
class VoiceListDialogViewModel : public BaseChangeNotifier,
                                 public VoiceServiceEventListener,
                                 public VoicePlayDemoServiceEventListener {
    Q_OBJECT
    // One map per row: "title", "isMine", "voices" (maps of "id", "name", "desc", "image").
    // Changes only when the rows are made anew, so the views keep their scroll positions.
    Q_PROPERTY(QVariantList categoryItems READ categoryItems NOTIFY categoriesChanged)
    // "" with none; a voice matches when `hasSelectedVoice` and the ids are equal.
    Q_PROPERTY(QString selectedVoiceId READ selectedVoiceId NOTIFY changed)
    Q_PROPERTY(bool hasSelectedVoice READ hasSelectedVoice NOTIFY changed)
    Q_PROPERTY(QString playingDemoVoiceId READ playingDemoVoiceId NOTIFY changed)
    Q_PROPERTY(bool isPlayingDemo READ isPlayingDemo NOTIFY changed)
    Q_PROPERTY(bool hasShownGuide READ hasShownGuide NOTIFY changed)
    Q_PROPERTY(bool guideVisible READ guideVisible NOTIFY changed)

public:
    using VoicePtr = std::shared_ptr<const VoiceModel>;
    // The card image of a voice with neither an avatar nor an image of its own.
    static constexpr char kDefaultImage[] = "assets/images/voices/voice_default.png";

    // Registers with the voice and demo services, shows the voices known, fetches the
    // catalogue again and reads (and records) the guide state.
    VoiceListDialogViewModel();
    ~VoiceListDialogViewModel() override;

    const QList<VoiceListDialogCategoryItem> &categories() const { return _categories; }
    VoicePtr selectedVoice() const { return _selectedVoice; }
    VoicePtr playingDemoVoice() const { return _playingDemoVoice; }
    bool hasShownGuide() const { return _hasShownGuide; }
    // The guide lies over the dialog: not shown yet, and a card row had a voice at the opening.
    bool guideVisible() const { return !_hasShownGuide && _guideAllowed; }

    // Tracked, then handed to the voice service, which may ask for a login from `context`.
    // A demo still playing stops: the user has made the choice.
    void selectVoice(const VoicePtr &voice, QObject *context);
    // Starts the voice's demo, or stops it when it is the one playing.
    void playDemo(const VoicePtr &voice);
    // Reads the guide state again, which hides the guide.
    void updateGuideShowStatus();
    // The dialog closes: the demo stops and the demo service forgets this model.
    void destroy();
    void dispose() override;

    // The views' way in: a voice by its row and place in the row.
    Q_INVOKABLE void selectVoiceAt(int row, int index, QObject *context);
    Q_INVOKABLE void playDemoAt(int row, int index);
    // The guide's two pictures.
    Q_INVOKABLE void guideListen();
    Q_INVOKABLE void guideClose();

    QVariantList categoryItems() const;
    QString selectedVoiceId() const;
    bool hasSelectedVoice() const { return bool(_selectedVoice); }
    QString playingDemoVoiceId() const;
    bool isPlayingDemo() const { return bool(_playingDemoVoice); }

    // The image a voice's card shows: its avatar, its own local image, else the default one.
    static QString imageOf(const VoiceModel &voice);

    // VoiceServiceEventListener
    void onVoiceListUpdated(bool fromRemote = false) override;
    void onVoiceSelected(std::shared_ptr<const VoiceModel> voice) override;
    // VoicePlayDemoServiceEventListener
    void onPlayEnd() override;

signals:
    void categoriesChanged();

private:
    void _parse();
    void _refresh();
    void _checkGuideStatus();
    VoicePtr _voiceAt(int row, int index) const;
    // The title of the first row holding a voice with that id.
    std::optional<QString> _titleOf(const VoicePtr &voice) const;
    void _unregister();

    QList<VoiceListDialogCategoryItem> _categories;
    VoicePtr _selectedVoice;
    VoicePtr _playingDemoVoice;
    bool _hasShownGuide = true;
    bool _guideAllowed = false;
    bool _registeredVoices = false;
    bool _registeredDemo = false;
};
