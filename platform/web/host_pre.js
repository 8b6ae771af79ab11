// host_pre.js -- before the program starts: what it writes to standard
// output goes to the DOS console byte by byte (the browser's C library keeps
// its stdout stream, so the console cannot replace it), and line by line to
// the browser's console.
Module['preRun'] = [].concat(Module['preRun'] || [], function() {
  var line = [];
  FS.init(null, function(c) {
    if (c === null || c === undefined) return;
    Module['_orbit_console_byte'](c);
    if (c === 10) {
      out(String.fromCharCode.apply(null, line));
      line = [];
    } else if (c !== 13) {
      line.push(c);
    }
  }, null);
});
