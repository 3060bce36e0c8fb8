// The same as small-files.js with node's fs.writeFileSync and fs.readFileSync.
const fs = require("fs")
const folder = process.argv[2] + "/"
const count = 1000
let started = Date.now()
for (let i = 0; i < count; i++) fs.writeFileSync(folder + "file" + i + ".txt", "A small file, number " + i + ".\n")
const wrote = Date.now() - started
started = Date.now()
let characters = 0
for (let i = 0; i < count; i++) characters += fs.readFileSync(folder + "file" + i + ".txt", "utf8").length
const read = Date.now() - started
if (characters < count * 20) throw new Error("read back only " + characters + " characters")
console.log("write " + wrote + " read " + read)
