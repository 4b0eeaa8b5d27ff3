// Runs inside the game's script before the program starts: the data
// folder lives in the browser's IndexedDB, read back before main() runs.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  try {
    FS.mount(IDBFS, {}, '/data');
  } catch (e) {
    console.warn('turfstack: no persistent storage here, progress lasts until the page closes:', e);
    return;
  }
  addRunDependency('turfstack-storage');
  FS.syncfs(true, function (err) {
    if (err) console.warn('turfstack: could not read saved progress, starting afresh:', err);
    removeRunDependency('turfstack-storage');
  });
});

// Writes /data through to IndexedDB; one write at a time, the last asked
// for always runs.
(function () {
  var running = false, again = false;
  // True while progress is still on its way to IndexedDB.
  Module.turfstackSaving = function () { return running || again; };
  Module.turfstackPersist = function () {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('turfstack: could not save progress:', err);
      if (again) { again = false; Module.turfstackPersist(); }
    });
  };
})();
