// The editor's entry point: module(source, start, end, callback) answers the
// completions at the selection [start, end] of `source`. Offsets in and out count
// Unicode scalars, as tern itself counts positions in files with astral characters.
var module = (function (bundle) {
  var server = new bundle.tern.Server({defs: bundle.defs, async: false, ecmaVersion: 10});
  // A member completion lists the object's own members first: after "Keychain." the
  // class's statics, then what every function has (apply, bind, call) and its
  // prototype. Within each group tern's order stays.
  function rank(completion) {
    if (completion.depth === 0 && completion.name !== "prototype") return 0;
    return 1;
  }
  function ownMembersFirst(completions) {
    var ranked = completions.map(function (completion, index) { return {completion: completion, index: index}; });
    ranked.sort(function (a, b) { return rank(a.completion) - rank(b.completion) || a.index - b.index; });
    return ranked.map(function (entry) { delete entry.completion.depth; return entry.completion; });
  }
  return function (source, start, end, callback) {
    var request = {
      query: {type: "completions", file: "script.js", end: end, types: true, docs: true, origins: true,
              caseInsensitive: true, guess: false, sort: true, depths: true},
      files: [{type: "full", name: "script.js", text: source}]
    };
    server.request(request, function (error, data) {
      if (error) { callback(String(error), null); return; }
      var completions = data.isProperty ? ownMembersFirst(data.completions)
        : data.completions.map(function (completion) { delete completion.depth; return completion; });
      callback(null, {completionsResult: {start: data.start, end: data.end, completions: completions}});
    });
  };
})(_velmora_tern);
