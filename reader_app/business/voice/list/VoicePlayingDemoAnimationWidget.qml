import QtQuick
import "../../../base/widget"

// The white sound bars of a playing demo, looping for as long as they are shown.
FrameAnimationImage {
    objectName: "voicePlayingAnimation"
    frames: {
        // "..._000" to "..._009", then "..._0010" to "..._0014".
        const list = []
        for (let i = 0; i < 15; ++i)
            list.push("assets/images/voicePlay/voice_play_white_00" + i + ".png")
        return list
    }
    frameWidth: 30
    frameHeight: 20
    interval: 80
    loop: true
    playing: true
}
