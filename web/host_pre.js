// SPDX-License-Identifier: MIT
// Runs inside the module before main: the save folder is made (the page keeps what the
// program writes there in the browser's storage, storage.js), and the files the page
// fetched (Module.hostFiles: path -> bytes) are laid out. What the page may ask of the
// files afterwards is at the end.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  FS.mkdir('/save');
  var files = Module['hostFiles'] || {};
  Object.keys(files).forEach(function (path) {
    var dir = path.substring(0, path.lastIndexOf('/'));
    if (dir) FS.mkdirTree(dir);
    FS.writeFile(path, files[path]);
  });
});

// The saved game's bytes, or null when there is none.
Module['readSave'] = function () {
  try {
    return FS.readFile('/save/SAVEFILE.DAT');
  } catch (e) {
    return null;
  }
};
