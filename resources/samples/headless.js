// A headless run: the script logs, reads the texts it was given, encodes them with Data,
// speaks a sentence (the run's spoken answer) and returns a dictionary (the run's output).
console.log("Hello from a headless run")
const words = args.plainTexts.length > 0 ? args.plainTexts : ["Velmora", "runs", "headless"]
log(`Words: ${words.join(" ")}`)
const encoded = Data.fromString(words.join(" ")).toBase64String()
Speech.speak(`The sample counted ${words.length} words`)
return { words: words.length, base64: encoded }
