// Writes 1,000 small files through FileManager.writeString into the folder named by the
// first text, then reads them back with readString, and logs the milliseconds of each.
const fm = FileManager.local()
const folder = args.plainTexts[0] + "/"
const count = 1000
let started = Date.now()
for (let i = 0; i < count; i++) fm.writeString(folder + "file" + i + ".txt", "A small file, number " + i + ".\n")
const wrote = Date.now() - started
started = Date.now()
let characters = 0
for (let i = 0; i < count; i++) characters += fm.readString(folder + "file" + i + ".txt").length
const read = Date.now() - started
if (characters < count * 20) throw new Error("read back only " + characters + " characters")
log("write " + wrote + " read " + read)
