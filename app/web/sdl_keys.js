// The page's keys, linked with --js-library: Module.sdlKeyOf(event) is the
// SDLKey that the runtime's SDL makes of a browser's key event, so that the
// page's listeners ask the program's key map about the very key the
// program would be given (PageExports.cpp: sprout_browser_key, sprout_key).
mergeInto(LibraryManager.library, {
  sprout_page_keys__deps: ['$SDL'],
  sprout_page_keys__sig: 'v',
  sprout_page_keys: function() {
    Module['sdlKeyOf'] = function(event) {
      return SDL.lookupKeyCodeForEvent(event);
    };
  },
});
