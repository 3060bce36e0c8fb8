// node bundle.js NODE_MODULES DEFS.json GLUE.js OUTPUT.js
// Writes the editor's completion engine as one plain script: tern and its acorn
// parsers behind a small module loader, the ECMAScript and bridge definitions, and the
// glue that defines the global `module` function the editor calls.
"use strict";
const fs = require("fs");
const path = require("path");
const [modulesDir, defsFile, glueFile, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: node bundle.js NODE_MODULES DEFS.json GLUE.js OUTPUT.js");
  process.exit(2);
}
const modules = [
  ["acorn", "acorn/dist/acorn.js"],
  ["acorn-loose", "acorn-loose/dist/acorn-loose.js"],
  ["acorn-walk", "acorn-walk/dist/walk.js"],
  ["signal", "tern/lib/signal.js"],
  ["def", "tern/lib/def.js"],
  ["infer", "tern/lib/infer.js"],
  ["tern", "tern/lib/tern.js"],
];
let out = "// Generated at build time from tern " +
  JSON.parse(fs.readFileSync(path.join(modulesDir, "tern/package.json"))).version +
  " and acorn " + JSON.parse(fs.readFileSync(path.join(modulesDir, "acorn/package.json"))).version + ".\n";
out += "var _velmora_tern = (function () {\n" +
  "var definitions = {}, cache = {};\n" +
  "function require(name) {\n" +
  "  name = name.replace(/^\\.\\//, '');\n" +
  "  if (cache[name]) return cache[name].exports;\n" +
  "  if (!definitions[name]) throw new Error('no bundled module ' + name);\n" +
  "  var module = cache[name] = {exports: {}};\n" +
  "  definitions[name].call(globalThis, module.exports, module, require);\n" +
  "  return module.exports;\n" +
  "}\n";
for (const [name, file] of modules) {
  out += "definitions[" + JSON.stringify(name) + "] = function (exports, module, require) {\n" +
    fs.readFileSync(path.join(modulesDir, file), "utf8") + "\n};\n";
}
out += "return {tern: require('tern'), defs: [" +
  fs.readFileSync(path.join(modulesDir, "tern/defs/ecmascript.json"), "utf8") + ",\n" +
  fs.readFileSync(defsFile, "utf8") + "]};\n})();\n";
out += fs.readFileSync(glueFile, "utf8");
fs.writeFileSync(output, out);
