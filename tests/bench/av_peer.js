// SPDX-License-Identifier: MIT
// The Chromium peers of the A/V benchmark: peer.js with the flashing,
// beeping source as the camera, and a receiver whose <video> plays the sound
// as well as the picture, as a video call's page does.
'use strict';

(function () {
  let cameraStream = null;

  startCamera = async function ({ width, height, fps, quality, degradation }) {
    bench.quality = quality;
    bench.degradation = degradation;
    cameraStream = await KestrovaAvSource.open({ width, height, fps },
      (flash) => kestrovaEvent({ event: 'flash', ...flash }));
    bench.tracks = { video: cameraStream.getVideoTracks()[0], audio: cameraStream.getAudioTracks()[0] };
  };

  // A camera app sends its picture and sound as one stream: only tracks of
  // one stream are lined up in time at the receiving end.
  const plainAddTrack = RTCPeerConnection.prototype.addTrack;
  RTCPeerConnection.prototype.addTrack = function (track, ...streams) {
    return plainAddTrack.call(this, track, ...(streams.length || !cameraStream ? streams : [cameraStream]));
  };

  const plainStartReceiver = startReceiver;
  startReceiver = async function () {
    const started = plainStartReceiver();
    // Set before the first await of the receiver's start, so no track is missed.
    const pc = bench.pc;
    const tracks = [];
    pc.addEventListener('track', (e) => {
      tracks.push(e.track);
      if (tracks.length < 2) return;
      const video = document.getElementById('remote');
      video.srcObject = new MediaStream(tracks);
      video.muted = false;
      video.play().catch((err) => kestrovaEvent({ event: 'log', message: `no sound: ${err}` }));
    });
    await started;
  };
})();
