// host_web.js -- the page's side of the browser host: waits that yield to
// the page, the canvas the display is drawn into, the Web Audio output, and
// the end of the program. The page hands in Module.canvas, Module.audioContext
// (made on the user's click, when browsers allow sound) and the callbacks
// Module.onPicture, Module.onShot and Module.onFinished.
mergeInto(LibraryManager.library, {
  // A wait resumes after `ms`, or at the next animation frame when asked,
  // whichever comes first: a hidden page gets no animation frames, and a
  // browser's virtual time moves only by timers.
  // A wait of 0 ms resumes through a message, which browsers do not hold
  // back as they hold back a timer set from a timer.
  orbit_wait__deps: ['$Asyncify'],
  orbit_wait: function(ms, untilFrame) {
    return Asyncify.handleSleep(function(wakeUp) {
      var done = false;
      function resume() {
        if (done) return;
        done = true;
        wakeUp();
      }
      if (untilFrame && typeof requestAnimationFrame === 'function') requestAnimationFrame(resume);
      if (ms > 0 || untilFrame) {
        setTimeout(resume, ms);
      } else {
        if (!Module.orbitChannel) Module.orbitChannel = new MessageChannel();
        Module.orbitChannel.port1.onmessage = resume;
        Module.orbitChannel.port2.postMessage(0);
      }
    });
  },

  orbit_frame_cost: function(frame, songSeconds, ms) {
    if (Module['onFrameCost']) Module['onFrameCost'](frame, songSeconds, ms);
  },

  orbit_present: function(rgba, width, height) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      Module.orbitContext = null;
    }
    if (!Module.orbitContext) Module.orbitContext = canvas.getContext('2d');
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.orbitContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (Module['onPicture']) Module['onPicture'](width, height);
  },

  orbit_shot: function(label, rgba, width, height) {
    if (!Module['onShot']) return;
    var pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
    Module['onShot'](UTF8ToString(label), pixels, width, height);
  },

  orbit_audio_available: function() {
    var ctx = Module['audioContext'];
    return ctx && typeof ctx.createScriptProcessor === 'function' ? 1 : 0;
  },

  orbit_audio_running: function() {
    var ctx = Module['audioContext'];
    return ctx && ctx.state === 'running' ? 1 : 0;
  },

  // A pull output on the page's thread: each time the node needs `frames`
  // frames it asks the program's side for them (which works while the program
  // waits, as every wait yields to the page). The context is made at the
  // program's rate, so the browser resamples to the device.
  orbit_audio_open: function(rate, frames) {
    var ctx = Module['audioContext'];
    if (!ctx || typeof ctx.createScriptProcessor !== 'function') return 0;
    if (ctx.sampleRate !== rate) return 0;
    var node = ctx.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = function(e) {
      var out = e.outputBuffer;
      var n = out.length;
      var left = out.getChannelData(0), right = out.getChannelData(1);
      var at = Module['_orbit_audio_pull'](n) >> 1;
      var s = HEAP16;
      for (var i = 0; i < n; ++i) {
        left[i] = s[at + 2 * i] / 32768;
        right[i] = s[at + 2 * i + 1] / 32768;
      }
      Module.orbitAudioFrames = (Module.orbitAudioFrames || 0) + n;
    };
    node.connect(ctx.destination);
    Module.orbitAudioNode = node;
    if (ctx.state !== 'running') ctx.resume();
    // One buffer in the node, one being played, and the device's own.
    var device = (ctx.outputLatency || ctx.baseLatency || 0) * rate;
    return Math.round(2 * frames + device);
  },

  orbit_audio_close: function() {
    var node = Module.orbitAudioNode;
    if (!node) return;
    node.onaudioprocess = null;
    node.disconnect();
    Module.orbitAudioNode = null;
  },

  orbit_finished: function(code, lastLines) {
    if (Module['onFinished']) Module['onFinished'](code, UTF8ToString(lastLines));
  },
});
