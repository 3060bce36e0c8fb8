// Variables used by Velmora.
// These must be at the very top of the file. Do not edit.
// icon-color: deep-blue; icon-glyph: magic;
// A tour of the runtime: logging, args, Base64 through Data, a timer and a promise.
log(`Hello from ${Script.name()}`)
console.warn("a warning line")
logError("an error line")
log({ texts: args.plainTexts, encoded: btoa("Velmora") })
const bytes = Data.fromString("é").getBytes()
log(`"é" is ${bytes.length} bytes in UTF-8: ${bytes}`)
const waited = await new Promise(resolve => {
  Timer.schedule(10, false, () => resolve("the timer fired"))
})
log(waited)
return "done"
