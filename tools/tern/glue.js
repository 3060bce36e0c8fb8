// The editor's entry point: module(source, start, end, callback) answers the
// completions at the selection [start, end] of `source`. Offsets in and out count
// Unicode scalars, as tern itself counts positions in files with astral characters.
var module = (function (bundle) {
  var server = new bundle.tern.Server({defs: bundle.defs, async: false, ecmaVersion: 10});
  return function (source, start, end, callback) {
    var request = {
      query: {type: "completions", file: "script.js", end: end, types: true, docs: true, origins: true,
              caseInsensitive: true, guess: false, sort: true},
      files: [{type: "full", name: "script.js", text: source}]
    };
    server.request(request, function (error, data) {
      if (error) { callback(String(error), null); return; }
      callback(null, {completionsResult: {start: data.start, end: data.end, completions: data.completions}});
    });
  };
})(_velmora_tern);
