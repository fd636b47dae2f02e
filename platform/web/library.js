// JavaScript the page's program links in (emcc --js-library).
mergeInto(LibraryManager.library, {
  // SDL's web audio calls emscripten's autoResumeAudioContext and dynCall, which emscripten links in only when
  // some import asks for them: this empty import does (WebAudio::Open calls it).
  shopgame_web_link_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  shopgame_web_link_audio_helpers: function () {},
});
